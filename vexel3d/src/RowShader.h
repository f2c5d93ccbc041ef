// Shading along a tile row, one triangle at a time, for the common opaque draw: per-pixel lighting
// with at most a colour map. The triangle's planes, its map level and the way its texels are
// fetched are settled once per run of pixels, not once per four of them. Four pixels at a time the
// colours are those of surfaceColours lane for lane; where the processor has AVX2 and FMA, the runs
// with no map level but the first take eight at a time, within a step of them.
#pragma once

#include "Frame.h"
#include "RowShaderWide.h"

namespace vexel3d {

class RowShader {
  public:
    explicit RowShader(const Frame &frame);
    RowShader(const RowShader &) = delete;  // it points into itself
    RowShader &operator=(const RowShader &) = delete;
    // False when the draw needs what only surfaceColours does (the drafts, bump, reflection,
    // opacity maps, glass).
    bool usable() const { return usable_; }
    // The same for a draw, without making a shader for it.
    static bool usableFor(const Frame &frame);
    // Colours of `groups` blocks of four neighbouring pixels from pixel (x, y) to the right, as
    // triangle t paints them wherever they are (outside it, its planes extended).
    void shade(const Triangle &t, int x, int y, int groups, Colour4 *out) const;

  private:
    const Frame *frame_;
    Packed8Image colourMap8_;  // the colour map's texels when this shader can fetch them itself
    bool usable_ = false;
    // shadeWide's constants on their 32-byte boundary: the type's own alignment is not asked of
    // the stack, which the Windows compilers do not keep beyond 16 bytes.
    unsigned char wideBytes_[sizeof(WideShading) + alignof(WideShading)];
    const WideShading *wide_ = nullptr;  // in wideBytes_ when the runs that it can take go there
};

// Whether the row shader takes eight pixels a step where the processor can (the default); off
// lets tests and benchmarks weigh it against the four-pixel path.
void setWideShading(bool on);
// Whether it does: the build has the wide path, the processor runs it, and it is on.
bool wideShading();

}  // namespace vexel3d
