/*
 * Turns a packed host image into texels in [0, 1] and looks them up singly or four at a time.
 * reset() checks the image, keeps a pointer to the caller's pixels rather than a copy, and may
 * build halved levels from them, so the pixels must outlive the look-ups. sample() and sample4()
 * then fold the coordinates, choose a level and blend through bilinear() and texel() or their
 * four-lane twins. The two paths mirror each other's arithmetic and must be changed together.
 */
#include "Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vexel3d {
namespace {

// Largest side the renderer takes a texture at: beyond it a packed image could not be addressed.
constexpr int kMaxSide = 1 << 15;

// Brings an index into [0, n) for n above 0. The unsigned cast makes a negative i huge, so one
// comparison tests both ends. C++ remainders keep the sign: i = -1 with n = 4 gives -1, then 3.
int wrap(int i, int n) {
    if (unsigned(i) < unsigned(n)) return i;  // nearly every look-up: no division
    int r = i % n;
    return r < 0 ? r + n : r;
}

uint64_t contentHash(const uint8_t *bytes, size_t n) {
    // Four independent chains, so the multiplications overlap.
    uint64_t h[4] = {1, 2, 3, 4};
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 4; ++k) {
            uint64_t word;
            std::memcpy(&word, bytes + i + 8 * size_t(k), 8);
            h[k] = (h[k] ^ word) * 0x9E3779B97F4A7C15ull;
            h[k] ^= h[k] >> 29;
        }
    // The length seeds the final chain, the tail of up to 31 bytes goes in singly, and the four
    // chains are folded in last. 40 bytes make one block of 32 and 8 single bytes.
    uint64_t all = n;
    for (; i < n; ++i) all = (all ^ bytes[i]) * 0x100000001B3ull;
    for (uint64_t x : h) all = (all ^ x) * 0x9E3779B97F4A7C15ull, all ^= all >> 32;
    return all;
}

// Four packed pixels of four 16-bit channels each, as lanes of their channels in memory order.
Texels4 channels16(const uint16_t *const p[4], F4 scale) {
    const __m128i zero = _mm_setzero_si128();
    F4 c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = toFloat(
            _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p[k])), zero));
    // Until here c[k] is one pixel; the transpose makes it one channel of all four pixels.
    _MM_TRANSPOSE4_PS(c[0].v, c[1].v, c[2].v, c[3].v);
    return {c[0] * scale, c[1] * scale, c[2] * scale, c[3] * scale};
}

}  // namespace

void Texture::reset(const SceneTexture *t, bool pyramid) {
    source_ = nullptr;
    if (!t || !t->present || !t->pixels || t->width <= 0 || t->height <= 0 || t->width > kMaxSide ||
        t->height > kMaxSide) {
        sizes_.clear();
        return;
    }
    const bool deep = t->deep != 0;
    const size_t bytes = size_t(t->width) * size_t(t->height) * 4 * (deep ? 2 : 1);
    if (!pyramid) {
        sizes_.clear();
    } else {
        // A host hands the same image frame after frame: hashing it costs far less than halving
        // it again, and a 64-bit hash of a changed image matching by chance is not a real risk.
        const uint64_t hash = contentHash(static_cast<const uint8_t *>(t->pixels), bytes);
        // A filled sizes_ marks the pyramid as valid. A rejected image or a reset without a
        // pyramid clears it, which forces a rebuild even if pointer and hash still match.
        const bool same = !sizes_.empty() && t->pixels == pyramidSource_ && deep == deep_ &&
                          t->width == width_ && t->height == height_ && hash == pyramidHash_;
        pyramidSource_ = t->pixels;
        pyramidHash_ = hash;
        if (same) {
            source_ = t->pixels;
            return;
        }
        sizes_.clear();
    }
    source_ = t->pixels;
    deep_ = deep;
    width_ = t->width;
    height_ = t->height;
    if (!pyramid) return;
    size_t total = 0;
    // Both sides halve, rounding down but not below 1, until 1 by 1 is reached: 5 by 3 gives 2 by
    // 1 at offset 0, then 1 by 1 at offset 8, 12 values in all.
    for (int w = width_, h = height_; w > 1 || h > 1;) {
        w = std::max(1, w / 2), h = std::max(1, h / 2);
        sizes_.push_back({w, h, total});
        total += size_t(w) * size_t(h) * 4;
    }
    pyramid_.resize(total);
    // sizes_[l] describes level l + 1, so texel(l, ...) reads the level just finished, or the
    // source when l is 0; the levels must be filled in this order. Where a side is 1, index 1
    // wraps to 0 and the texel counts twice, which keeps the average right.
    for (size_t l = 0; l < sizes_.size(); ++l) {
        const Size &s = sizes_[l];
        uint16_t *out = pyramid_.data() + s.offset;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                // A box over the two by two texels of the level above (one where it has one).
                F4 sum = texel(int(l), 2 * x, 2 * y) + texel(int(l), 2 * x + 1, 2 * y) +
                         texel(int(l), 2 * x, 2 * y + 1) + texel(int(l), 2 * x + 1, 2 * y + 1);
                float v[4];
                (sum * F4(0.25f * 65535.0f) + F4(0.5f)).store(v);
                for (int c = 0; c < 4; ++c) out[(size_t(y) * s.width + x) * 4 + c] = uint16_t(v[c]);
            }
    }
}

F4 Texture::texel(int level, int x, int y) const {
    if (level == 0) {
        size_t o = (size_t(wrap(y, height_)) * size_t(width_) + size_t(wrap(x, width_))) * 4;
        // Deep channels count 32768 as 1, and larger values are clamped. The source stores blue
        // first and is reordered here; pyramid levels already store red first.
        if (deep_) {
            const uint16_t *p = static_cast<const uint16_t *>(source_) + o;
            return min(F4(p[2], p[1], p[0], p[3]) * F4(1.0f / 32768.0f), F4(1.0f));
        }
        const uint8_t *p = static_cast<const uint8_t *>(source_) + o;
        return F4(p[2], p[1], p[0], p[3]) * F4(1.0f / 255.0f);
    }
    const Size &s = sizes_[size_t(level - 1)];
    const uint16_t *p =
        pyramid_.data() + s.offset +
        (size_t(wrap(y, s.height)) * size_t(s.width) + size_t(wrap(x, s.width))) * 4;
    return F4(p[0], p[1], p[2], p[3]) * F4(1.0f / 65535.0f);
}

F4 Texture::bilinear(int level, float u, float v) const {
    int w = level == 0 ? width_ : sizes_[size_t(level - 1)].width;
    int h = level == 0 ? height_ : sizes_[size_t(level - 1)].height;
    // Texel centres lie half a texel in, hence the 0.5. At u = 0 and w = 4, x is -0.5: floor gives
    // column -1, which wraps to 3, and columns 3 and 0 weigh half each. A plain cast would give
    // column 0.
    float x = u * float(w) - 0.5f, y = v * float(h) - 0.5f;
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    F4 tx(x - fx), ty(y - fy), one(1.0f);
    F4 top = texel(level, ix, iy) * (one - tx) + texel(level, ix + 1, iy) * tx;
    F4 bottom = texel(level, ix, iy + 1) * (one - tx) + texel(level, ix + 1, iy + 1) * tx;
    return top * (one - ty) + bottom * ty;
}

Texels4 Texture::texels4(int level, __m128i x, __m128i y) const {
    const int w = level == 0 ? width_ : sizes_[size_t(level - 1)].width;
    const int h = level == 0 ? height_ : sizes_[size_t(level - 1)].height;
    x = wrapNear(x, w), y = wrapNear(y, h);
    alignas(16) int32_t xs[4], ys[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(xs), x);
    _mm_store_si128(reinterpret_cast<__m128i *>(ys), y);
    size_t at[4];
    for (int k = 0; k < 4; ++k) at[k] = (size_t(ys[k]) * size_t(w) + size_t(xs[k])) * 4;
    if (level > 0) {
        const uint16_t *base = pyramid_.data() + sizes_[size_t(level - 1)].offset;
        const uint16_t *p[4] = {base + at[0], base + at[1], base + at[2], base + at[3]};
        return channels16(p, F4(1.0f / 65535.0f));
    }
    if (deep_) {
        const auto *base = static_cast<const uint16_t *>(source_);
        const uint16_t *p[4] = {base + at[0], base + at[1], base + at[2], base + at[3]};
        // channels16() keeps memory order, so blue sits in field r and red in field b until the
        // return swaps them.
        Texels4 bgra = channels16(p, F4(1.0f / 32768.0f));
        const F4 one(1.0f);
        return {min(bgra.b, one), min(bgra.g, one), min(bgra.r, one), min(bgra.a, one)};
    }
    const auto *base = static_cast<const uint8_t *>(source_);
    int32_t word[4];
    for (int k = 0; k < 4; ++k) std::memcpy(&word[k], base + at[k], 4);
    const __m128i pixels = _mm_set_epi32(word[3], word[2], word[1], word[0]);
    const Colour4 rgb = channels8(pixels);
    return {rgb.r, rgb.g, rgb.b, toFloat(_mm_srli_epi32(pixels, 24)) * F4(1.0f / 255.0f)};
}

Texels4 Texture::bilinear4(int level, F4 u, F4 v) const {
    const int w = level == 0 ? width_ : sizes_[size_t(level - 1)].width;
    const int h = level == 0 ? height_ : sizes_[size_t(level - 1)].height;
    const F4 x = u * F4(float(w)) - F4(0.5f), y = v * F4(float(h)) - F4(0.5f);
    const F4 fx = floor4(x), fy = floor4(y);
    // For u in [0, 1), ix runs from -1 to w - 1 and jx from 0 to w, so both stay within the one
    // period texels4() accepts.
    const __m128i ix = _mm_cvttps_epi32(fx.v), iy = _mm_cvttps_epi32(fy.v);
    const __m128i one = _mm_set1_epi32(1);
    const __m128i jx = _mm_add_epi32(ix, one), jy = _mm_add_epi32(iy, one);
    const F4 tx = x - fx, ty = y - fy, sx = F4(1.0f) - tx, sy = F4(1.0f) - ty;
    const Texels4 a = texels4(level, ix, iy), b = texels4(level, jx, iy);
    const Texels4 c = texels4(level, ix, jy), d = texels4(level, jx, jy);
    auto mix = [&](F4 Texels4::*ch) {
        F4 top = a.*ch * sx + b.*ch * tx, bottom = c.*ch * sx + d.*ch * tx;
        return top * sy + bottom * ty;
    };
    return {mix(&Texels4::r), mix(&Texels4::g), mix(&Texels4::b), mix(&Texels4::a)};
}

Texels4 Texture::sample4(F4 u, F4 v, F4 lod, bool filtered) const {
    if (!source_) return {F4(1.0f), F4(1.0f), F4(1.0f), F4(1.0f)};
    // The joint mask zeroes both coordinates of a lane when either is not finite, as sample()
    // does.
    const F4 finite = isFinite(u) & isFinite(v);
    u = finite & fraction(u);
    v = finite & fraction(v);
    if (!filtered)
        return texels4(0, _mm_cvttps_epi32((u * F4(float(width_))).v),
                       _mm_cvttps_epi32((v * F4(float(height_))).v));
    // Not finite: level 0, as sample() takes it.
    lod = isFinite(lod) & lod;
    lod = min(max(lod, F4(0.0f)), F4(float(levels())));
    alignas(16) float lods[4];
    lod.store(lods);
    const int l0 = int(lods[0]);
    bool oneLevel = true;
    for (int k = 1; k < 4; ++k) oneLevel = oneLevel && int(lods[k]) == l0;
    if (!oneLevel) {
        // Lanes of triangles far apart in scale: rare, one at a time.
        alignas(16) float us[4], vs[4];
        u.store(us), v.store(vs);
        F4 c[4];
        for (int k = 0; k < 4; ++k) c[k] = sample(us[k], vs[k], lods[k], true);
        _MM_TRANSPOSE4_PS(c[0].v, c[1].v, c[2].v, c[3].v);
        return {c[0], c[1], c[2], c[3]};
    }
    const Texels4 a = bilinear4(l0, u, v);
    const F4 t = lod - F4(float(l0));
    // The last level has no coarser one to blend with, and the second look-up is skipped when no
    // lane needs it. A lane at lod 2.25 takes three quarters of level 2 and one quarter of level
    // 3.
    if (l0 >= levels() || !moveMask(t > F4(0.0f))) return a;
    const Texels4 b = bilinear4(l0 + 1, u, v);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

F4 Texture::sample(float u, float v, float lod, bool filtered) const {
    if (!source_) return F4(1.0f);
    // Far outside [0, 1] the fraction loses its precision: fold back first.
    u = u - std::floor(u);
    v = v - std::floor(v);
    // Infinity minus infinity is NaN, so testing after the fold catches both. A tiny negative such
    // as -1e-10 folds to exactly 1 in single precision; unfiltered, that gives index width_ or
    // height_, which texel() wraps to 0.
    if (!std::isfinite(u) || !std::isfinite(v)) u = v = 0;
    if (!filtered) return texel(0, int(u * float(width_)), int(v * float(height_)));
    lod = std::clamp(std::isfinite(lod) ? lod : 0.0f, 0.0f, float(levels()));
    int l0 = int(lod);
    float t = lod - float(l0);
    F4 a = bilinear(l0, u, v);
    if (t <= 0 || l0 >= levels()) return a;
    return a + (bilinear(l0 + 1, u, v) - a) * F4(t);
}

}  // namespace vexel3d
