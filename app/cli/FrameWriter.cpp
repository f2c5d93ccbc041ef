#include "app/cli/FrameWriter.h"

#include <algorithm>

#include "app/cli/AtomicFile.h"
#include "app/cli/CliError.h"
#include "app/cli/FramePattern.h"
#include "app/cli/ImageFiles.h"
#include "app/cli/VideoFiles.h"

namespace velumo::cli {

namespace {

class NullSink final : public FrameSink {
  public:
    void write(long long, const Image &) override {}
    void finish() override {}
};

class SequenceSink final : public FrameSink {
  public:
    SequenceSink(std::string pattern, int bits) : pattern_(std::move(pattern)), bits_(bits) {}
    void write(long long frame, const Image &image) override {
        saveImage(framePath(pattern_, frame), image, bits_);
    }
    void finish() override {}
    // Each frame is its own file, and encoding costs more than rendering at large sizes.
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
              double fps, int bits)
        : encoder_(path, format, width, height, fps, bits) {}
    void write(long long, const Image &image) override { encoder_.write(image); }
    void finish() override { encoder_.finish(); }

  private:
    VideoEncoder encoder_;
};

}  // namespace

std::unique_ptr<FrameSink> openFrameSink(const std::string &output, int width, int height,
                                         double fps, int bits, bool severalFrames) {
    if (output == "null:") return std::make_unique<NullSink>();
    const std::filesystem::path path(output);
    if (path.filename().empty()) failUsage("-o " + output + " names a folder, not a file");
    if (auto video = videoFormatOf(path)) {
        ensureWritableFolder(path.parent_path());
        return std::make_unique<VideoSink>(path, *video, width, height, fps, bits);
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

FrameWriter::FrameWriter(std::unique_ptr<FrameSink> sink)
    : sink_(std::move(sink)), capacity_(static_cast<size_t>(sink_->parallelWrites()) + 2) {
    for (int i = 0; i < sink_->parallelWrites(); ++i) threads_.emplace_back([this] { run(); });
}

FrameWriter::~FrameWriter() {
    try {
        finish();
    } catch (...) {
    }
}

void FrameWriter::push(long long frame, Image image) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() < capacity_ || error_; });
    if (error_) std::rethrow_exception(error_);
    queue_.emplace_back(frame, std::move(image));
    changed_.notify_all();
}

void FrameWriter::run() {
    for (;;) {
        std::pair<long long, Image> item;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
            if (queue_.empty()) return;
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        changed_.notify_all();
        try {
            sink_->write(item.first, item.second);
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!error_) error_ = std::current_exception();
            queue_.clear();
            changed_.notify_all();
            return;
        }
    }
}

void FrameWriter::finish() {
    if (finished_) return;
    finished_ = true;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (auto &thread : threads_) thread.join();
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
