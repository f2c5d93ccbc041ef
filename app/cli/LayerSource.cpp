/*
 * Gives stills, image sequences and videos one interface for fetching a picture by render frame
 * number. openLayerSource picks the kind from the location. A still is loaded on construction,
 * while sequences and videos load on demand and keep just the latest picture, so a reference from
 * frame() shows other content once a different index is read. A video also depends on the render's
 * rate, which renderAt has to set before frames are read at that rate.
 */
#include "app/cli/LayerSource.h"

#include <optional>

#include "app/cli/CliError.h"
#include "app/cli/FramePattern.h"
#include "app/cli/ImageFiles.h"
#include "app/cli/VideoFiles.h"

namespace velumo::cli {

namespace {

class StillSource final : public LayerSource {
  public:
    explicit StillSource(const std::string &path) : image_(loadImage(path)) {}
    const Image &frame(long long) override { return image_; }

  private:
    Image image_;
};

class SequenceSource final : public LayerSource {
  public:
    SequenceSource(std::string pattern, std::string role)
        : pattern_(std::move(pattern)), role_(std::move(role)) {
        auto numbers = sequenceNumbers(pattern_);
        if (!numbers)
            failInput(role_ + " sequence " + pattern_ + " has no files (none matches " +
                      framePath(pattern_, 0).filename().string() + ")");
        // Frame 0 is the lowest number found. With files 101 to 110, frame 3 is file 104, the
        // length is 10 and the last valid index is 9.
        numbers_ = *numbers;
    }
    const Image &frame(long long index) override {
        // An empty loaded_ differs from every index, so the first call always loads.
        if (loaded_ != index) {
            if (index < 0 || index > numbers_.last - numbers_.first)
                failInput(role_ + " sequence " + pattern_ + " has no frame " +
                          std::to_string(index) + " (it has " + std::to_string(*length()) +
                          " frames, 0-" + std::to_string(*length() - 1) + ")");
            const auto path = framePath(pattern_, numbers_.first + index);
            std::error_code error;
            // The span covers numbers, not files, so a gap inside it shows up here. A failed check
            // counts as a missing file.
            if (!std::filesystem::exists(path, error))
                failInput(role_ + " sequence " + pattern_ + " has no frame " +
                          std::to_string(index) + " (" + path.string() + " does not exist)");
            image_ = loadImage(path);
            // Set after the load, so an exception from it leaves the previous index and picture
            // matching.
            loaded_ = index;
        }
        return image_;
    }
    std::optional<long long> length() const override {
        return numbers_.last - numbers_.first + 1;
    }

  private:
    std::string pattern_, role_;
    NumberSpan numbers_;
    std::optional<long long> loaded_;
    Image image_;
};

class VideoSource final : public LayerSource {
  public:
    explicit VideoSource(const std::string &path)
        : path_(path), decoder_(path), renderRate_(decoder_.rate()) {}
    const Image &frame(long long index) override {
        if (loaded_ != index) {
            const long long count = *length();
            std::optional<Image> image;
            // An index out of range leaves `image` empty and so shares the error below with a
            // frame the decoder does not deliver.
            if (index >= 0 && index < count)
                image = decoder_.frame(sourceFrameAt(index, renderRate_, decoder_.rate()));
            if (!image)
                failInput("video " + path_ + " has no frame " + std::to_string(index) + " (it has " +
                          std::to_string(count) + " frames at " + renderRate_.text() + " fps)");
            image_ = std::move(*image);
            loaded_ = index;
        }
        return image_;
    }
    std::optional<long long> length() const override {
        return renderFramesOf(decoder_.frameCount(), renderRate_, decoder_.rate());
    }
    std::optional<FrameRate> nativeRate() const override { return decoder_.rate(); }
    void renderAt(const FrameRate &rate) override {
        renderRate_ = rate;
        // The same index may now mean another moment of the footage, so the kept picture cannot be
        // reused.
        loaded_.reset();
    }

  private:
    std::string path_;
    // Must stay declared before renderRate_, which is initialised from the decoder's own rate.
    VideoDecoder decoder_;
    FrameRate renderRate_;
    std::optional<long long> loaded_;
    Image image_;
};

}  // namespace

std::unique_ptr<LayerSource> openLayerSource(const std::string &location,
                                             const std::string &role) {
    // Tested first, so a video whose name contains a frame field is still opened as a video.
    if (isVideoPath(location)) return std::make_unique<VideoSource>(location);
    if (hasFrameField(location)) return std::make_unique<SequenceSource>(location, role);
    return std::make_unique<StillSource>(location);
}

std::unique_ptr<LayerSource> openLayerSource(const std::string &location, const FrameRate &rate,
                                             long long firstFrame, const std::string &role) {
    auto source = openLayerSource(location, role);
    // The rate comes before the first read; the other way round, a video would pick the frame by
    // its own rate and then drop it.
    source->renderAt(rate);
    source->frame(firstFrame);
    return source;
}

}  // namespace velumo::cli
