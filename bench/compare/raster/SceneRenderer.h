// One way of drawing the curtain scene into a frame of its own. draw() is what is timed: a whole
// frame from the mesh to finished pixels in memory, as a plug-in would need it.
#pragma once

#include "Image.h"

namespace compare {

class SceneRenderer {
  public:
    virtual ~SceneRenderer() = default;
    virtual void draw() = 0;
    // The last frame drawn, as 8-bit RGBA.
    virtual Image picture() const = 0;
};

}  // namespace compare
