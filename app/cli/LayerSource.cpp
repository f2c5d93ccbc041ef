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
        : pattern_(std::move(pattern)), role_(std::move(role)) {}
    const Image &frame(long long index) override {
        if (loaded_ != index) {
            const auto path = framePath(pattern_, index);
            std::error_code error;
            if (!std::filesystem::exists(path, error))
                failInput(role_ + " sequence " + pattern_ + " has no frame " +
                          std::to_string(index) + " (" + path.string() + " does not exist)");
            image_ = loadImage(path);
            loaded_ = index;
        }
        return image_;
    }

  private:
    std::string pattern_, role_;
    std::optional<long long> loaded_;
    Image image_;
};

class VideoSource final : public LayerSource {
  public:
    VideoSource(const std::string &path, double fps) : path_(path), decoder_(path, fps) {}
    const Image &frame(long long index) override {
        if (loaded_ != index) {
            auto image = decoder_.frame(index);
            if (!image) failInput("video " + path_ + " has no frame " + std::to_string(index));
            image_ = std::move(*image);
            loaded_ = index;
        }
        return image_;
    }

  private:
    std::string path_;
    VideoDecoder decoder_;
    std::optional<long long> loaded_;
    Image image_;
};

}  // namespace

std::unique_ptr<LayerSource> openLayerSource(const std::string &location, double fps,
                                             long long firstFrame, const std::string &role) {
    std::unique_ptr<LayerSource> source;
    if (isVideoPath(location))
        source = std::make_unique<VideoSource>(location, fps);
    else if (hasFrameField(location))
        source = std::make_unique<SequenceSource>(location, role);
    else
        source = std::make_unique<StillSource>(location);
    source->frame(firstFrame);
    return source;
}

}  // namespace velumo::cli
