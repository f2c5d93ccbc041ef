// The row shader eight pixels at a time, for processors with AVX2 and FMA: the lit colours of an
// opaque run with at most an 8-bit colour map at level 0. Its one source is compiled
// for those processors alone, so this header holds plain data and a declaration only: an inline
// function defined here would be compiled with AVX2 there and with SSE2 elsewhere, and the linker
// could keep the AVX2 copy for every caller.
#pragma once

#include <cstdint>

namespace vexel3d {

// What stays the same over a draw: the lighting constants and the colour map's level 0 (packed
// blue, green, red, alpha bytes, rows of `width` pixels, sides below 2^15), each number repeated in
// eight lanes so that the code reads them straight from here, made once by the row shader.
struct WideShading {
    alignas(32) float lightPosition[3][8], light[3][8], ambient[3][8], diffuse[3][8];
    alignas(32) float specularLight[3][8];  // specular colour times light colour
    alignas(32) float specularLevel[8], exponent[8], selfIllumination[8];
    alignas(32) float lightKept[3][8];    // light colour times (1 - self-illumination)
    alignas(32) float specularCutoff[8];  // below it R.V ^ exponent is under 2^-16
    // The map: coordinates u scale + offset; a texel t in steps (0 to 255) gives the base colour
    // t textureShare + unmapped.
    alignas(32) float uScale[8], uOffset[8], vScale[8], vOffset[8];
    alignas(32) float textureShare[8], unmapped[3][8];
    alignas(32) float widthF[8], heightF[8];
    alignas(32) int32_t width[8], height[8];
    const uint8_t *bytes;
    bool highlights;  // a specular level above 0
};

enum class WideFetch : uint8_t {
    None,      // the diffuse colour alone
    Nearest,   // the nearest texel of level 0
    Bilinear,  // four texels of level 0, weighted
};

// One run along a row: the planes a dx + b dy + c of the surface point (x, y, z), the normal
// (x, y, z) and the map coordinates (u, v), in that order, three numbers each, with their origin
// at (ox, oy); the run starts at pixel column x of the row whose centres lie dy below oy.
struct WideRun {
    const float *planes;
    float x, ox, dy;
    int groups;  // blocks of four pixels
    // The share of the light past the cloth's shadow: a plane a dx + b dy + c like the others,
    // clamped to [0, 1]; else pixel by pixel, four more than the run (read by an odd run's last
    // step); with both null, all of it everywhere.
    const float *sharePlane, *reach;
};

// Writes `run.groups` blocks of four pixels to `out`, each as four red, four green and four blue.
void shadeWide(const WideShading &shading, WideFetch fetch, const WideRun &run, float *out);

}  // namespace vexel3d
