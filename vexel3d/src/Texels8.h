// Four texels at once from a packed 8-bit blue, green, red, alpha image, addressed in 16-bit
// arithmetic (SSE2 has no 32-bit multiply): the image's sides must stay below 2^15.
#pragma once

#include <cstdint>
#include <cstring>

#include "ShadeKernel.h"

namespace vexel3d {

inline constexpr int kPacked8Side = 1 << 15;

// Red, green and blue in [0, 1] of four packed pixels.
inline Colour4 channels8(__m128i pixels) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    const F4 unit(1.0f / 255.0f);
    return {toFloat(_mm_and_si128(_mm_srli_epi32(pixels, 16), byte)) * unit,
            toFloat(_mm_and_si128(_mm_srli_epi32(pixels, 8), byte)) * unit,
            toFloat(_mm_and_si128(pixels, byte)) * unit};
}

class Packed8Image {
  public:
    Packed8Image() = default;
    Packed8Image(const uint8_t *bytes, int width, int height)
        : bytes(bytes),
          width(width),
          height(height),
          widths_(_mm_set1_epi32(width)),
          heights_(_mm_set1_epi32(height)),
          lastColumn_(_mm_set1_epi32(width - 1)),
          lastRow_(_mm_set1_epi32(height - 1)),
          step_(_mm_set1_epi32(1 | (width << 16))) {}

    const uint8_t *bytes = nullptr;
    int width = 0, height = 0;

    __m128i wrapX(__m128i x) const { return wrapNear(x, widths_, lastColumn_); }
    __m128i wrapY(__m128i y) const { return wrapNear(y, heights_, lastRow_); }
    // Lanes whose column x has its right neighbour in the same row.
    bool neighboursRight(__m128i x) const {
        return !_mm_movemask_epi8(
            _mm_cmpgt_epi32(x, _mm_sub_epi32(lastColumn_, _mm_set1_epi32(1))));
    }
    // x + y * width, for x and y within the image.
    __m128i index(__m128i x, __m128i y) const {
        // From 16-bit halves: x in the low half of a lane, y in the high one.
        return _mm_madd_epi16(_mm_or_si128(x, _mm_slli_epi32(y, 16)), step_);
    }

    // The pixels at x, y, each within [0, width) and [0, height).
    __m128i pixels(__m128i x, __m128i y) const {
        const __m128i at = index(x, y);
        auto word = [&](int k) {
            int32_t w;
            std::memcpy(&w, bytes + 4 * size_t(uint32_t(k)), 4);
            return _mm_cvtsi32_si128(w);
        };
        const __m128i a = word(_mm_cvtsi128_si32(at));
        const __m128i b = word(_mm_cvtsi128_si32(_mm_shuffle_epi32(at, 1)));
        const __m128i c = word(_mm_cvtsi128_si32(_mm_shuffle_epi32(at, 2)));
        const __m128i d = word(_mm_cvtsi128_si32(_mm_shuffle_epi32(at, 3)));
        return _mm_unpacklo_epi64(_mm_unpacklo_epi32(a, b), _mm_unpacklo_epi32(c, d));
    }

    // Texels at indices within one period of the sides, as folded coordinates give them.
    Colour4 texels(__m128i x, __m128i y) const { return channels8(pixels(wrapX(x), wrapY(y))); }

  private:
    __m128i widths_, heights_, lastColumn_, lastRow_, step_;
};

}  // namespace vexel3d
