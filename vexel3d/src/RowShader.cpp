#include "RowShader.h"

#include <cmath>

#include "Coverage.h"

namespace vexel3d {
namespace {

// A screen-linear plane of the triangle along one row: a dx + (b dy) + c, the sum in the order
// surfaceColours takes it, so that the values agree bit for bit.
struct RowPlane {
    F4 a, bdy, c;
    RowPlane(const Triangle &t, int p, F4 dy)
        : a(t.plane[p][0]), bdy(F4(t.plane[p][1]) * dy), c(t.plane[p][2]) {}
    F4 at(F4 dx) const { return a * dx + bdy + c; }
};

enum class Fetch : uint8_t {
    None,      // untextured triangle, or no colour map
    Nearest,   // 8-bit level 0, nearest texel
    Bilinear,  // 8-bit level 0, bilinear: magnified, or minified too little for the pyramid
    Texture    // anything else, through Texture::sample4
};

// Wrapped map coordinates in [0, 1), or 0 where either is not finite (as Texture::sample4).
void fold(F4 &u, F4 &v) {
    const F4 finite = isFinite(u) & isFinite(v);
    u = finite & fraction(u);
    v = finite & fraction(v);
}

Colour4 bilinear8(const Packed8Image &image, F4 u, F4 v) {
    const F4 x = u * F4(float(image.width)) - F4(0.5f);
    const F4 y = v * F4(float(image.height)) - F4(0.5f);
    const F4 fx = floor4(x), fy = floor4(y);
    const __m128i ix = _mm_cvttps_epi32(fx.v), iy = _mm_cvttps_epi32(fy.v);
    const __m128i one = _mm_set1_epi32(1);
    const __m128i jx = _mm_add_epi32(ix, one), jy = _mm_add_epi32(iy, one);
    const F4 tx = x - fx, ty = y - fy, sx = F4(1.0f) - tx, sy = F4(1.0f) - ty;
    const Colour4 a = image.texels(ix, iy), b = image.texels(jx, iy);
    const Colour4 c = image.texels(ix, jy), d = image.texels(jx, jy);
    auto mix = [&](F4 Colour4::*ch) {
        F4 top = a.*ch * sx + b.*ch * tx, bottom = c.*ch * sx + d.*ch * tx;
        return top * sy + bottom * ty;
    };
    return {mix(&Colour4::r), mix(&Colour4::g), mix(&Colour4::b)};
}

}  // namespace

RowShader::RowShader(const Frame &frame) : frame_(&frame) {
    const Maps &m = frame.maps;
    usable_ = frame.surface == Surface::PerPixel && !m.bump.texture && !m.reflect.texture &&
              !m.opacity.texture && !m.glass;
    if (m.colour.texture) colourMap8_ = m.colour.texture->packed8();
}

void RowShader::shade(const Triangle &t, int x, int y, int groups, Colour4 *out) const {
    const Frame &f = *frame_;
    const F4 dy = F4(float(y) + 0.5f) - F4(t.oy), ox(t.ox);
    const RowPlane depth(t, kDepth, dy), u(t, kU, dy), v(t, kV, dy);
    const RowPlane px(t, kPx, dy), py(t, kPy, dy), pz(t, kPz, dy);
    const RowPlane nx(t, kNx, dy), ny(t, kNy, dy), nz(t, kNz, dy);

    const MapSlot &map = f.maps.colour;
    const bool filtered = f.antialias;
    Fetch fetch = Fetch::None;
    float lod = 0;
    if (map.texture && t.textured) {
        fetch = Fetch::Texture;
        if (filtered) lod = map.level(t.uvDensity);
        // Level 0 alone when the level rounds down to 0 with nothing of level 1 blended in.
        if (colourMap8_.bytes)
            fetch = !filtered ? Fetch::Nearest : !(lod > 0) ? Fetch::Bilinear : fetch;
    }
    const F4 uScale(map.uScale), uOffset(map.uOffset), vScale(map.vScale), vOffset(map.vOffset);
    const F4 amount(map.amount);
    const F4 width(float(colourMap8_.width)), height(float(colourMap8_.height));

    for (int g = 0; g < groups; ++g) {
        const F4 dx = F4(float(x + 4 * g)) + kRowX - ox;
        const F4 inv = reciprocal(max(depth.at(dx), F4(1e-30f)));
        const F4 p[3] = {px.at(dx) * inv, py.at(dx) * inv, pz.at(dx) * inv};
        F4 n[3] = {nx.at(dx), ny.at(dx), nz.at(dx)};  // 1 / depth cancels out
        normalize3(n);
        F4 base[3] = {f.lighting4.diffuse[0], f.lighting4.diffuse[1], f.lighting4.diffuse[2]};
        if (fetch != Fetch::None) {
            F4 mu = u.at(dx) * inv * uScale + uOffset, mv = v.at(dx) * inv * vScale + vOffset;
            Colour4 texel;
            if (fetch == Fetch::Texture) {
                const Texels4 all = map.texture->sample4(mu, mv, F4(lod), filtered);
                texel = {all.r, all.g, all.b};
            } else {
                fold(mu, mv);
                texel = fetch == Fetch::Bilinear
                            ? bilinear8(colourMap8_, mu, mv)
                            : colourMap8_.texels(_mm_cvttps_epi32((mu * width).v),
                                                 _mm_cvttps_epi32((mv * height).v));
            }
            const F4 x3[3] = {texel.r, texel.g, texel.b};
            for (int ch = 0; ch < 3; ++ch) base[ch] = base[ch] + (x3[ch] - base[ch]) * amount;
        }
        out[g] = shade4(f.lighting4, p, n, base);
    }
}

}  // namespace vexel3d
