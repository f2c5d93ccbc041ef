// A texture map as the renderer samples it: the packed blue, green, red, alpha image of the plug-in
// (8 or 16 bits), wrapped at its edges, with a pyramid of halved copies for minified look-ups.
#pragma once

#include <cstdint>
#include <vector>

#include "Texels8.h"
#include "Vexel3D.h"

namespace vexel3d {

// Four texels as red, green, blue, alpha lanes.
struct Texels4 {
    F4 r, g, b, a;
};

class Texture {
  public:
    // Takes the image of `t` (nothing when it is absent or malformed); `pyramid` also builds the
    // halved copies. Memory of earlier calls is reused, and so is
    // the pyramid when the image is the same.
    void reset(const SceneTexture *t, bool pyramid);
    bool present() const { return source_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    int levels() const { return int(sizes_.size()); }
    // Level 0 when it is 8-bit and small enough for Packed8Image; else an image of no bytes.
    Packed8Image packed8() const {
        if (!source_ || deep_ || width_ >= kPacked8Side || height_ >= kPacked8Side) return {};
        return {static_cast<const uint8_t *>(source_), width_, height_};
    }

    // Red, green, blue, alpha in [0, 1] at (u, v), u to the right and v down the image, repeating.
    // Filtered: bilinear within the two levels around `lod` (log2 of texels per pixel), blended.
    // Otherwise the nearest texel of level 0.
    F4 sample(float u, float v, float lod, bool filtered) const;
    // The same look-up at four points at once, lane for lane equal to sample().
    Texels4 sample4(F4 u, F4 v, F4 lod, bool filtered) const;

  private:
    F4 texel(int level, int x, int y) const;
    F4 bilinear(int level, float u, float v) const;
    // Texels at indices x, y of a level that lie within one period of the level's size.
    Texels4 texels4(int level, __m128i x, __m128i y) const;
    Texels4 bilinear4(int level, F4 u, F4 v) const;

    const void *source_ = nullptr;
    bool deep_ = false;
    int width_ = 0, height_ = 0;
    struct Size {
        int width, height;
        size_t offset;
    };
    std::vector<Size> sizes_;        // level 1 onward
    std::vector<uint16_t> pyramid_;  // red, green, blue, alpha, 0 to 65535
    // The image the pyramid was last built from, to build it again only when that changes.
    const void *pyramidSource_ = nullptr;
    uint64_t pyramidHash_ = 0;
};

}  // namespace vexel3d
