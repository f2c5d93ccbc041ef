#include "RowShader.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <new>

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
    // Coordinates already within [0, 1), the usual ones, are their own fraction.
    const F4 zero(0.0f), one(1.0f);
    const F4 inside = ~(zero > u) & (one > u) & ~(zero > v) & (one > v);
    if (moveMask(inside) == 0xF) return;
    const F4 finite = isFinite(u) & isFinite(v);
    u = finite & fraction(u);
    v = finite & fraction(v);
}

// Texels of columns x and x + 1 on rows y, x + 1 within the row.
[[gnu::always_inline]] inline void pairs8(const Packed8Image &image, __m128i x, __m128i y,
                                          __m128i &first, __m128i &second) {
    const __m128i at = image.index(x, y);
    auto pair = [&](int k) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(image.bytes + 4 * size_t(k)));
    };
    const __m128i p0 = pair(_mm_cvtsi128_si32(at));
    const __m128i p1 = pair(_mm_cvtsi128_si32(_mm_shuffle_epi32(at, 1)));
    const __m128i p2 = pair(_mm_cvtsi128_si32(_mm_shuffle_epi32(at, 2)));
    const __m128i p3 = pair(_mm_cvtsi128_si32(_mm_shuffle_epi32(at, 3)));
    const __m128i low = _mm_unpacklo_epi32(p0, p1), high = _mm_unpacklo_epi32(p2, p3);
    first = _mm_unpacklo_epi64(low, high);
    second = _mm_unpackhi_epi64(low, high);
}

Colour4 bilinear8(const Packed8Image &image, F4 u, F4 v, F4 width, F4 height) {
    const F4 x = u * width - F4(0.5f), y = v * height - F4(0.5f);
    const F4 fx = floor4(x), fy = floor4(y);
    const __m128i ix = _mm_cvttps_epi32(fx.v), iy = _mm_cvttps_epi32(fy.v);
    const __m128i one = _mm_set1_epi32(1);
    const __m128i jx = _mm_add_epi32(ix, one), jy = _mm_add_epi32(iy, one);
    const F4 tx = x - fx, ty = y - fy, sx = F4(1.0f) - tx, sy = F4(1.0f) - ty;
    Colour4 a, b, c, d;
    const __m128i wx = image.wrapX(ix);
    // Nearly always both columns are neighbours in memory: one load takes the two texels.
    if (image.neighboursRight(wx)) {
        __m128i pa, pb, pc, pd;
        pairs8(image, wx, image.wrapY(iy), pa, pb);
        pairs8(image, wx, image.wrapY(jy), pc, pd);
        a = channels8(pa), b = channels8(pb), c = channels8(pc), d = channels8(pd);
    } else {
        a = image.texels(ix, iy), b = image.texels(jx, iy);
        c = image.texels(ix, jy), d = image.texels(jx, jy);
    }
    auto mix = [&](F4 Colour4::*ch) {
        F4 top = a.*ch * sx + b.*ch * tx, bottom = c.*ch * sx + d.*ch * tx;
        return top * sy + bottom * ty;
    };
    return {mix(&Colour4::r), mix(&Colour4::g), mix(&Colour4::b)};
}

std::atomic<bool> wideOn{true};

#if VEXEL3D_WIDE_SHADING
bool wideRuns() {
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return avx2;
}
#else
bool wideRuns() {
    return false;
}
#endif

void fill(float (&lanes)[8], float x) {
    for (float &lane : lanes) lane = x;
}
void fill(int32_t (&lanes)[8], int32_t x) {
    for (int32_t &lane : lanes) lane = x;
}

// The draw's constants as shadeWide reads them, from those of the four-pixel path.
void makeWideShading(const Lighting4 &l, const MapSlot &map, const Packed8Image &image,
                     WideShading &w) {
    auto lane0 = [](F4 a) { return _mm_cvtss_f32(a.v); };
    const float amount = map.amount;
    for (int c = 0; c < 3; ++c) {
        fill(w.lightPosition[c], lane0(l.lightPosition[c])), fill(w.light[c], lane0(l.light[c]));
        fill(w.ambient[c], lane0(l.ambient[c])), fill(w.diffuse[c], lane0(l.diffuse[c]));
        fill(w.specularLight[c], lane0(l.specular[c] * l.light[c]));
        fill(w.lightKept[c], lane0(l.light[c] * (F4(1.0f) - l.selfIllumination)));
        fill(w.unmapped[c], lane0(l.diffuse[c] - l.diffuse[c] * F4(amount)));
    }
    fill(w.specularLevel, lane0(l.specularLevel)), fill(w.exponent, lane0(l.exponent));
    fill(w.selfIllumination, lane0(l.selfIllumination));
    fill(w.specularCutoff, lane0(l.specularCutoff));
    w.highlights = l.highlights;
    fill(w.uScale, map.uScale), fill(w.uOffset, map.uOffset);
    fill(w.vScale, map.vScale), fill(w.vOffset, map.vOffset);
    fill(w.textureShare, amount * (1.0f / 255.0f));
    fill(w.widthF, float(image.width)), fill(w.heightF, float(image.height));
    fill(w.width, image.width), fill(w.height, image.height);
    w.bytes = image.bytes;
}

// The planes shadeWide reads, in its order, follow one another in the triangle.
static_assert(kPy == kPx + 1 && kPz == kPx + 2 && kNx == kPx + 3 && kNy == kPx + 4 &&
              kNz == kPx + 5 && kU == kPx + 6 && kV == kPx + 7);
// shadeWide writes blocks as four reds, four greens, four blues.
static_assert(sizeof(Colour4) == 12 * sizeof(float));

// The share of the light that gets past the cloth's shadow to each block of a run, as shade4
// takes it; false, with nothing written, when the draw casts no shadow.
// Not inlined: shade stays small for the runs without a shadow.
[[gnu::noinline]] bool shadowReach(const Frame &f, const Triangle &t, int x, int y, int groups,
                                   F4 *reach) {
    const uint32_t id = uint32_t(&t - f.triangles.data());
    const float *sharePlane = f.shadowShares ? f.shadowShares->plane(id) : nullptr;
    const F4 ox(t.ox);
    if (sharePlane) {
        // A small triangle's share of the light is a plane over it.
        const F4 a(sharePlane[0]), zero(0.0f), one(1.0f);
        const F4 row = F4(sharePlane[1]) * (F4(float(y) + 0.5f) - F4(t.oy)) + F4(sharePlane[2]);
        F4 dx = F4(float(x)) + kRowX - ox;
        for (int g = 0; g < groups; ++g, dx = dx + F4(4.0f))
            reach[g] = min(max(a * dx + row, zero), one);
        return true;
    }
    if (!f.shadow) return false;
    // The share of the light changes slowly along the run: it is taken every sixteen pixels and
    // at the last pixel, and drawn straight between them. It comes from the triangle's lattice of
    // shares when it has one, else from the map, four places at once. Places stay within the run:
    // farther out the triangle's planes leave the cloth, and a point behind it would lie in its
    // own shadow.
    constexpr int kSpacing = 16, kMost = kTileSize / 4;
    const int end = 4 * groups - 1, places = end / kSpacing + 2;
    alignas(16) float share[kMost / 2 + 8], at[kMost / 2 + 8];
    for (int j = 0; j < places + 3; ++j) at[j] = float(std::min(kSpacing * j, end));
    if (f.shadowShares && f.shadowShares->has(id)) {
        const F4 dx(float(x) + 0.5f - t.ox), dy(float(y) + 0.5f - t.oy);
        for (int j = 0; j < places; j += 4)
            f.shadowShares->at(id, dx + F4::load(at + j), dy).store(share + j);
    } else {
        const F4 dy = F4(float(y) + 0.5f) - F4(t.oy);
        const RowPlane px(t, kPx, dy), py(t, kPy, dy), pz(t, kPz, dy);
        const RowPlane nx(t, kNx, dy), ny(t, kNy, dy), nz(t, kNz, dy);
        for (int j = 0; j < places; j += 4) {
            const F4 dx = F4(float(x) + 0.5f) + F4::load(at + j) - ox;
            const F4 point4[3] = {px.at(dx), py.at(dx), pz.at(dx)};
            F4 n[3] = {nx.at(dx), ny.at(dx), nz.at(dx)};
            normalize3(n);
            towardViewer(n);
            f.shadow->visibility(point4, n).store(share + j);
        }
    }
    const F4 lanes(0.0f, 1.0f, 2.0f, 3.0f);
    for (int g = 0; g < groups; ++g) {
        const int j = g / 4;
        const float span = at[j + 1] - at[j];
        const F4 from(share[j]), to(share[j + 1]);
        const F4 along = (F4(float(4 * g) - at[j]) + lanes) * F4(span > 0 ? 1 / span : 0.0f);
        reach[g] = from + (to - from) * min(along, F4(1.0f));
    }
    return true;
}

// The four-pixel path: everything the row shader draws, `fetch` and `lod` settled for the run.
// Apart from shade, so that the wide path's runs do not set up its planes and stack.
[[gnu::noinline]] void shadeFour(const Frame &f, const Packed8Image image, const Triangle &t, int x,
                                 int y, int groups, Colour4 *out, Fetch fetch, float lod) {
    const F4 dy = F4(float(y) + 0.5f) - F4(t.oy), ox(t.ox);
    const RowPlane u(t, kU, dy), v(t, kV, dy);
    const RowPlane px(t, kPx, dy), py(t, kPy, dy), pz(t, kPz, dy);
    const RowPlane nx(t, kNx, dy), ny(t, kNy, dy), nz(t, kNz, dy);

    const MapSlot &map = f.maps.colour;
    const bool filtered = f.antialias;
    const F4 uScale(map.uScale), uOffset(map.uOffset), vScale(map.vScale), vOffset(map.vOffset);
    const F4 amount(map.amount);
    const F4 width(float(image.width)), height(float(image.height));

    // In three passes over the run, each with few values live, so that they stay in registers:
    // the surface point, normal and map coordinates; the colour map; the light.
    constexpr int kMost = kTileSize / 4;
    F4 point[kMost][3], normal[kMost][3], mapU[kMost], mapV[kMost], base[kMost][3];
    // Pixel centres step by four exactly: they are small multiples of 1/2.
    F4 centres = F4(float(x)) + kRowX;
    for (int g = 0; g < groups; ++g, centres = centres + F4(4.0f)) {
        const F4 dx = centres - ox;
        point[g][0] = px.at(dx), point[g][1] = py.at(dx), point[g][2] = pz.at(dx);
        F4 *n = normal[g];
        n[0] = nx.at(dx), n[1] = ny.at(dx), n[2] = nz.at(dx);
        normalize3(n);
        towardViewer(n);
        if (fetch == Fetch::None) continue;
        mapU[g] = u.at(dx) * uScale + uOffset;
        mapV[g] = v.at(dx) * vScale + vOffset;
    }
    for (int g = 0; g < groups; ++g) {
        const F4 *diffuse = f.lighting4.diffuse;
        if (fetch == Fetch::None) {
            base[g][0] = diffuse[0], base[g][1] = diffuse[1], base[g][2] = diffuse[2];
            continue;
        }
        F4 mu = mapU[g], mv = mapV[g];
        Colour4 texel;
        if (fetch == Fetch::Texture) {
            const Texels4 all = map.texture->sample4(mu, mv, F4(lod), filtered);
            texel = {all.r, all.g, all.b};
        } else {
            fold(mu, mv);
            texel = fetch == Fetch::Bilinear ? bilinear8(image, mu, mv, width, height)
                                             : image.texels(_mm_cvttps_epi32((mu * width).v),
                                                            _mm_cvttps_epi32((mv * height).v));
        }
        base[g][0] = diffuse[0] + (texel.r - diffuse[0]) * amount;
        base[g][1] = diffuse[1] + (texel.g - diffuse[1]) * amount;
        base[g][2] = diffuse[2] + (texel.b - diffuse[2]) * amount;
    }
    F4 reach[kMost];
    if (shadowReach(f, t, x, y, groups, reach)) {
        for (int g = 0; g < groups; ++g)
            out[g] = shade4(f.lighting4, point[g], normal[g], base[g], reach[g]);
    } else {
        for (int g = 0; g < groups; ++g) out[g] = shade4(f.lighting4, point[g], normal[g], base[g]);
    }
}

}  // namespace

void setWideShading(bool on) {
    wideOn.store(on, std::memory_order_relaxed);
}

bool wideShading() {
    return wideRuns() && wideOn.load(std::memory_order_relaxed);
}

bool RowShader::usableFor(const Frame &frame) {
    const Maps &m = frame.maps;
    return frame.surface == Surface::PerPixel && !m.bump.texture && !m.reflect.texture &&
           !m.opacity.texture && !m.glass;
}

RowShader::RowShader(const Frame &frame) : frame_(&frame) {
    const Maps &m = frame.maps;
    usable_ = usableFor(frame);
    if (m.colour.texture) colourMap8_ = m.colour.texture->packed8();
    if (usable_ && wideShading()) {
        void *at = wideBytes_;
        size_t room = sizeof(wideBytes_);
        auto *wide =
            new (std::align(alignof(WideShading), sizeof(WideShading), at, room)) WideShading;
        makeWideShading(frame.lighting4, m.colour, colourMap8_, *wide);
        wide_ = wide;
    }
}

void RowShader::shade(const Triangle &t, int x, int y, int groups, Colour4 *out) const {
    const MapSlot &map = frame_->maps.colour;
    const bool filtered = frame_->antialias;
    Fetch fetch = Fetch::None;
    float lod = 0;
    if (map.texture && t.textured) {
        fetch = Fetch::Texture;
        if (filtered) lod = map.level(t.uvDensity);
        // Level 0 alone when the level rounds down to 0 with nothing of level 1 blended in.
        if (colourMap8_.bytes)
            fetch = !filtered ? Fetch::Nearest : !(lod > 0) ? Fetch::Bilinear : fetch;
    }
#if VEXEL3D_WIDE_SHADING
    if (wide_ && fetch != Fetch::Texture) {
        const WideFetch wideFetch = fetch == Fetch::None      ? WideFetch::None
                                    : fetch == Fetch::Nearest ? WideFetch::Nearest
                                                              : WideFetch::Bilinear;
        WideRun run{&t.plane[kPx][0], float(x), t.ox,   float(y) + 0.5f - t.oy,
                    groups,           nullptr,  nullptr};
        // A small triangle's share of the light is a plane over it, which the wide path takes
        // itself; other shares come block by block. One block more, all light, for the upper half
        // of an odd run's last step.
        F4 reach[kTileSize / 4 + 1];
        const ShadowShares *shares = frame_->shadowShares;
        if (shares) run.sharePlane = shares->plane(uint32_t(&t - frame_->triangles.data()));
        if (!run.sharePlane && (frame_->shadow || shares) &&
            shadowReach(*frame_, t, x, y, groups, reach)) {
            reach[groups] = F4(1.0f);
            run.reach = reinterpret_cast<const float *>(reach);
        }
        shadeWide(*wide_, wideFetch, run, reinterpret_cast<float *>(out));
        return;
    }
#endif
    shadeFour(*frame_, colourMap8_, t, x, y, groups, out, fetch, lod);
}

}  // namespace vexel3d
