// Reading the background and writing the target: packed red, green, blue, alpha frames of 8-bit
// (0 to 255) or 16-bit (0 to 32768) channels, rows of rowLength channel values.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Simd.h"

namespace vexel3d {

struct Image {
    void *target = nullptr;
    const void *background = nullptr;  // null: transparent black
    int width = 0, height = 0;         // pixels drawn: never more than a row holds
    int rowLength = 0;
    bool deep = false;

    size_t offset(int x, int y) const { return size_t(y) * size_t(rowLength) + size_t(x) * 4; }
    float unit() const { return deep ? 1.0f / 32768.0f : 1.0f / 255.0f; }

    void readBackground(int x, int y, float out[4]) const {
        if (!background) {
            out[0] = out[1] = out[2] = out[3] = 0;
            return;
        }
        size_t o = offset(x, y);
        float u = unit();
        for (int c = 0; c < 4; ++c) {
            float v = deep ? float(static_cast<const uint16_t *>(background)[o + c])
                           : float(static_cast<const uint8_t *>(background)[o + c]);
            v *= u;
            out[c] = v < 1 ? v : 1;
        }
    }

    void write(int x, int y, const float rgba[4]) const {
        size_t o = offset(x, y);
        for (int c = 0; c < 4; ++c) {
            float v = rgba[c];
            v = v > 0 ? (v < 1 ? v : 1) : 0;
            if (deep)
                static_cast<uint16_t *>(target)[o + c] = uint16_t(v * 32768.0f + 0.5f);
            else
                static_cast<uint8_t *>(target)[o + c] = uint8_t(v * 255.0f + 0.5f);
        }
    }

    // Background pixel as red, green, blue, alpha in [0, 1].
    F4 loadBackground(int x, int y) const {
        if (!background) return F4(0.0f);
        size_t o = offset(x, y);
        __m128i zero = _mm_setzero_si128(), v;
        if (deep) {
            v = _mm_loadl_epi64(
                reinterpret_cast<const __m128i *>(static_cast<const uint16_t *>(background) + o));
        } else {
            int32_t word;
            std::memcpy(&word, static_cast<const uint8_t *>(background) + o, 4);
            v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero);
        }
        F4 f(_mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero)));
        return min(f * F4(unit()), F4(1.0f));
    }

    // Bilinear background at a point of the frame (pixel centres at half units), held at its edges.
    F4 sampleBackground(float x, float y) const {
        x = std::fmin(std::fmax(x - 0.5f, 0.0f), float(width - 1));
        y = std::fmin(std::fmax(y - 0.5f, 0.0f), float(height - 1));
        if (!(x >= 0 && y >= 0)) x = y = 0;  // NaN
        int ix = int(x), iy = int(y);
        int jx = std::min(ix + 1, width - 1), jy = std::min(iy + 1, height - 1);
        F4 tx(x - float(ix)), ty(y - float(iy)), one(1.0f);
        F4 top = loadBackground(ix, iy) * (one - tx) + loadBackground(jx, iy) * tx;
        F4 bottom = loadBackground(ix, jy) * (one - tx) + loadBackground(jx, jy) * tx;
        return top * (one - ty) + bottom * ty;
    }

    // Writes red, green, blue, alpha in [0, 1], rounded to the nearest channel value.
    void store(int x, int y, F4 rgba) const {
        size_t o = offset(x, y);
        F4 v = min(max(rgba, F4(0.0f)), F4(1.0f)) * F4(deep ? 32768.0f : 255.0f) + F4(0.5f);
        __m128i i = _mm_cvttps_epi32(v.v);
        if (deep) {
            // Values reach 32768: pack them shifted into the signed range, then shift back.
            __m128i shifted = _mm_sub_epi32(i, _mm_set1_epi32(32768));
            __m128i packed =
                _mm_xor_si128(_mm_packs_epi32(shifted, shifted), _mm_set1_epi16(-32768));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(static_cast<uint16_t *>(target) + o),
                             packed);
        } else {
            __m128i packed = _mm_packus_epi16(_mm_packs_epi32(i, i), i);
            int32_t word = _mm_cvtsi128_si32(packed);
            std::memcpy(static_cast<uint8_t *>(target) + o, &word, 4);
        }
    }

    // Four neighbouring opaque pixels from red, green and blue lanes in [0, 1], rounded as store()
    // rounds them.
    void store4(int x, int y, F4 r, F4 g, F4 b) const {
        const F4 zero(0.0f), one(1.0f), scale(deep ? 32768.0f : 255.0f), half(0.5f);
        auto level = [&](F4 c) {
            return _mm_cvttps_epi32((min(max(c, zero), one) * scale + half).v);
        };
        const __m128i ri = level(r), gi = level(g), bi = level(b);
        size_t o = offset(x, y);
        if (deep) {
            // Channels of up to 32768 fit 16 bits unsigned: red and green share a lane, so do
            // blue and alpha.
            const __m128i rg = _mm_or_si128(ri, _mm_slli_epi32(gi, 16));
            const __m128i ba = _mm_or_si128(bi, _mm_set1_epi32(32768 << 16));
            auto *p = reinterpret_cast<__m128i *>(static_cast<uint16_t *>(target) + o);
            _mm_storeu_si128(p, _mm_unpacklo_epi32(rg, ba));
            _mm_storeu_si128(p + 1, _mm_unpackhi_epi32(rg, ba));
        } else {
            const __m128i rgba = _mm_or_si128(
                _mm_or_si128(ri, _mm_slli_epi32(gi, 8)),
                _mm_or_si128(_mm_slli_epi32(bi, 16), _mm_set1_epi32(int(0xFF000000u))));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(static_cast<uint8_t *>(target) + o), rgba);
        }
    }

    // The background as it stands, value for value, for pixels with no cloth.
    void copyBackground(int x, int y, int count) const {
        size_t bytes = size_t(count) * 4 * (deep ? 2 : 1);
        size_t o = offset(x, y) * (deep ? 2 : 1);
        uint8_t *dst = static_cast<uint8_t *>(target) + o;
        if (!background)
            std::memset(dst, 0, bytes);
        else if (background != target)
            std::memmove(dst, static_cast<const uint8_t *>(background) + o, bytes);
    }
};

}  // namespace vexel3d
