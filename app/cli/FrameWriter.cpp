#include "app/cli/FrameWriter.h"

#include <algorithm>
#include <optional>

#include "app/cli/AtomicFile.h"
#include "app/cli/CliError.h"
#include "app/cli/FramePattern.h"
#include "app/cli/ImageFiles.h"
#include "app/cli/PngEncoder.h"
#include "app/cli/VideoFiles.h"
#include "app/cli/WorldPixels.h"

namespace velumo::cli {

namespace {

class NullSink final : public FrameSink {
  public:
    void write(long long, const World &) override {}
    void finish() override {}
};

class SequenceSink final : public FrameSink {
  public:
    SequenceSink(std::string pattern, int bits) : pattern_(std::move(pattern)), bits_(bits) {}
    void write(long long frame, const World &world) override {
        const std::filesystem::path path = framePath(pattern_, frame);
        if (imageFormatOf(path) != ImageFormat::Png) {
            saveImage(path, worldToImage(world), bits_);
            return;
        }
        // Straight from the world: no 16-bit picture of the frame in between.
        const int bits = world.depth() == BitDepth::Sixteen ? 16 : 8;
        writeFileAtomically(path, encodePng(world.width(), world.height(), bits,
                                            [&](int y, std::span<std::uint8_t> row) {
                                                worldRowToPng(world, y, row);
                                            }));
    }
    void finish() override {}
    // Each frame is its own file, so frames may be written at once: the writer adds threads up
    // to this many while it falls behind, as TIFF and OpenEXR frames, slower to encode than to
    // render, make it.
    int parallelWrites() const override {
        return static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 4, 1u, 4u));
    }

  private:
    std::string pattern_;
    int bits_;
};

class VideoSink final : public FrameSink {
  public:
    VideoSink(const std::filesystem::path &path, VideoFormat format, int width, int height,
              const FrameRate &rate, int bits)
        : encoder_(path, format, width, height, rate, bits),
          raw_(static_cast<size_t>(width) * height * 4 * (bits / 8)) {}
    // Straight from the world into the one buffer: no 16-bit picture of the frame in between.
    void write(long long, const World &world) override {
        worldToRawRgba(world, raw_);
        encoder_.write(raw_);
    }
    void finish() override { encoder_.finish(); }

  private:
    VideoEncoder encoder_;
    std::vector<std::byte> raw_;
};

}  // namespace

std::unique_ptr<FrameSink> openFrameSink(const std::string &output, int width, int height,
                                         const FrameRate &rate, int bits, bool severalFrames) {
    if (output == "null:") return std::make_unique<NullSink>();
    const std::filesystem::path path(output);
    if (path.filename().empty()) failUsage("-o " + output + " names a folder, not a file");
    if (auto video = videoFormatOf(path)) {
        ensureWritableFolder(path.parent_path());
        return std::make_unique<VideoSink>(path, *video, width, height, rate, bits);
    }
    auto format = imageFormatOf(path);
    if (!format)
        failUsage("-o " + output +
                  ": unknown output type (use .png, .tif, .exr, .jpg, .pam, .mp4, .mov or null:)");
    if (auto why = cannotWrite(*format)) failUsage("-o " + output + ": " + *why);
    if (severalFrames && !hasFrameField(output))
        failUsage("-o " + output + " needs a frame number field such as #### for several frames");
    ensureWritableFolder(path.parent_path());
    return std::make_unique<SequenceSink>(output, bits);
}

int framePoolSize(int parallelWrites, size_t frameBytes) {
    constexpr size_t kBudget = size_t{256} << 20;
    const size_t fit = kBudget / std::max<size_t>(frameBytes, 1);
    return static_cast<int>(std::clamp<size_t>(fit, 2, static_cast<size_t>(parallelWrites) + 2));
}

FrameWriter::FrameWriter(std::unique_ptr<FrameSink> sink, int width, int height, BitDepth depth)
    : sink_(std::move(sink)), width_(width), height_(height), depth_(depth) {
    const size_t pixelBytes = depth == BitDepth::Sixteen ? 8 : 4;
    mostWorlds_ =
        framePoolSize(sink_->parallelWrites(),
                      static_cast<size_t>(width) * static_cast<size_t>(height) * pixelBytes);
    mostThreads_ = std::clamp(mostWorlds_ - 2, 1, sink_->parallelWrites());
    threads_.emplace_back([this] { run(); });
}

FrameWriter::~FrameWriter() {
    // Reached before finish() only when the render stopped early. The frames in hand are still
    // written, so an image sequence keeps every finished frame, but the sink is not finished: a
    // movie stopped by an error goes, as one stopped by a signal or a full disk does.
    if (!finished_) stopWriters();
}

void FrameWriter::stopWriters() {
    finished_ = true;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (auto &thread : threads_) thread.join();
}

World FrameWriter::take() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (error_) {
            lock.unlock();
            stopAfterError();
        }
        if (!free_.empty()) {
            World world = std::move(free_.back());
            free_.pop_back();
            return world;
        }
        if (made_ < std::min(static_cast<int>(threads_.size()) + 2, mostWorlds_)) {
            ++made_;
            lock.unlock();
            try {
                return World(width_, height_, depth_);
            } catch (...) {
                lock.lock();
                --made_;
                throw;
            }
        }
        // Every world is queued or being written: the writers fall behind the render. One more
        // of them, with a world of its own, as long as the machine and the sink allow; so cheap
        // frames keep one thread, and formats that encode slowly get as many as they need.
        if (static_cast<int>(threads_.size()) < mostThreads_) {
            threads_.emplace_back([this] { run(); });
            continue;
        }
        changed_.wait(lock);
    }
}

void FrameWriter::push(long long frame, World world) {
    std::unique_lock lock(mutex_);
    if (error_) {
        lock.unlock();
        stopAfterError();
    }
    queue_.emplace_back(frame, std::move(world));
    changed_.notify_all();
}

void FrameWriter::run() {
    for (;;) {
        std::optional<std::pair<long long, World>> item;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
            if (queue_.empty()) return;
            item.emplace(std::move(queue_.front()));
            queue_.pop_front();
        }
        try {
            sink_->write(item->first, item->second);
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!error_ || item->first < errorFrame_) {
                error_ = std::current_exception();
                errorFrame_ = item->first;
            }
            queue_.clear();
            changed_.notify_all();
            return;
        }
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(item->second));
        changed_.notify_all();
    }
}
void FrameWriter::stopAfterError() {
    // The frames being written still end, and may fail too: the earliest failure is reported,
    // as a writer of one thread would have, whichever thread got there first.
    finish();
    std::rethrow_exception(error_);
}

void FrameWriter::finish() {
    if (finished_) return;
    stopWriters();
    if (!error_) {
        try {
            sink_->finish();
        } catch (...) {
            error_ = std::current_exception();
        }
    }
    if (error_) std::rethrow_exception(error_);
}

}  // namespace velumo::cli
