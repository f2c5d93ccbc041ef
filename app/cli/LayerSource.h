// The pictures behind a layer: a still, an image sequence with '#' padding, or a video. Frames
// are asked for by number; a still answers every frame.
#pragma once

#include <memory>
#include <string>

#include "app/cli/Image.h"

namespace velumo::cli {

class LayerSource {
  public:
    virtual ~LayerSource() = default;
    // Throws an input error when the frame is missing or damaged.
    virtual const Image &frame(long long index) = 0;
};

// Opens `location` and reads `firstFrame` at once, so a missing or damaged file is reported before
// any rendering. `role` ("input", "texture") names the layer in messages.
std::unique_ptr<LayerSource> openLayerSource(const std::string &location, double fps,
                                             long long firstFrame, const std::string &role);

}  // namespace velumo::cli
