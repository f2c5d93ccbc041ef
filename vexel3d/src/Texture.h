// A texture map as the renderer samples it: the packed blue, green, red, alpha image of the plug-in
// (8 or 16 bits), wrapped at its edges, with a pyramid of halved copies for minified look-ups.
#pragma once

#include <cstdint>
#include <vector>

#include "Simd.h"
#include "Vexel3D.h"

namespace vexel3d {

class Texture {
  public:
    // Takes the image of `t` (nothing when it is absent or malformed); `pyramid` also builds the
    // halved copies. Memory of earlier calls is reused.
    void reset(const SceneTexture *t, bool pyramid);
    bool present() const { return source_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    int levels() const { return int(sizes_.size()); }

    // Red, green, blue, alpha in [0, 1] at (u, v), u to the right and v down the image, repeating.
    // Filtered: bilinear within the two levels around `lod` (log2 of texels per pixel), blended.
    // Otherwise the nearest texel of level 0.
    F4 sample(float u, float v, float lod, bool filtered) const;

  private:
    F4 texel(int level, int x, int y) const;
    F4 bilinear(int level, float u, float v) const;

    const void *source_ = nullptr;
    bool deep_ = false;
    int width_ = 0, height_ = 0;
    struct Size {
        int width, height;
        size_t offset;
    };
    std::vector<Size> sizes_;        // level 1 onward
    std::vector<uint16_t> pyramid_;  // red, green, blue, alpha, 0 to 65535
};

}  // namespace vexel3d
