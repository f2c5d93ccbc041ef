// Shading along a tile row, one triangle at a time, for the common opaque draw: per-pixel lighting
// with at most a colour map. The triangle's planes, its map level and the way its texels are
// fetched are settled once per run of pixels, not once per four of them; lane for lane the
// colours are those of surfaceColours.
#pragma once

#include "Frame.h"

namespace vexel3d {

class RowShader {
  public:
    explicit RowShader(const Frame &frame);
    // False when the draw needs what only surfaceColours does (the drafts, bump, reflection,
    // opacity maps, glass).
    bool usable() const { return usable_; }
    // Colours of `groups` blocks of four neighbouring pixels from pixel (x, y) to the right, as
    // triangle t paints them wherever they are (outside it, its planes extended).
    void shade(const Triangle &t, int x, int y, int groups, Colour4 *out) const;

  private:
    const Frame *frame_;
    Packed8Image colourMap8_;  // the colour map's texels when this shader can fetch them itself
    bool usable_ = false;
};

}  // namespace vexel3d
