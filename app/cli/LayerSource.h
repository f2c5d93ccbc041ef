// The pictures behind a layer: a still, an image sequence with '#' padding, or a video. Frames
// are asked for by number; a still answers every frame.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/cli/FrameRate.h"
#include "app/cli/Image.h"

namespace velumo::cli {

class LayerSource {
  public:
    virtual ~LayerSource() = default;
    // Frame `index` of the render. Throws an input error when it is missing or damaged.
    virtual const Image &frame(long long index) = 0;
    // How many render frames the layer fills; nullopt for a still, which answers every frame.
    virtual std::optional<long long> length() const { return std::nullopt; }
    // The footage's own frame rate: a video's; nullopt for stills and sequences.
    virtual std::optional<FrameRate> nativeRate() const { return std::nullopt; }
    // The render's rate, which maps render frames onto the footage's by time.
    virtual void renderAt(const FrameRate &) {}
};

// Opens `location`: a video (.mp4, .mov), a sequence (a '#' or %d field; its lowest-numbered
// file is frame 0, as a host imports it) or a still. Reads no frame yet. `role` ("input",
// "texture") names the layer in messages.
std::unique_ptr<LayerSource> openLayerSource(const std::string &location, const std::string &role);

// The same, at the render's rate, with `firstFrame` read at once, so that a missing or damaged
// file is reported before any rendering.
std::unique_ptr<LayerSource> openLayerSource(const std::string &location, const FrameRate &rate,
                                             long long firstFrame, const std::string &role);

}  // namespace velumo::cli
