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

struct Packed8Image {
    const uint8_t *bytes = nullptr;
    int width = 0, height = 0;

    // The pixels at x, y, each within [0, width) and [0, height).
    __m128i pixels(__m128i x, __m128i y) const {
        // x + y * width from 16-bit halves: x in the low half of a lane, y in the high one.
        const __m128i index = _mm_madd_epi16(_mm_or_si128(x, _mm_slli_epi32(y, 16)),
                                             _mm_set1_epi32(1 | (width << 16)));
        auto word = [&](int at) {
            int32_t w;
            std::memcpy(&w, bytes + 4 * size_t(uint32_t(at)), 4);
            return _mm_cvtsi32_si128(w);
        };
        const __m128i a = word(_mm_cvtsi128_si32(index));
        const __m128i b = word(_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1)));
        const __m128i c = word(_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 2)));
        const __m128i d = word(_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 3)));
        return _mm_unpacklo_epi64(_mm_unpacklo_epi32(a, b), _mm_unpacklo_epi32(c, d));
    }

    // Texels at indices within one period of the sides, as folded coordinates give them.
    Colour4 texels(__m128i x, __m128i y) const {
        return channels8(pixels(wrapNear(x, width), wrapNear(y, height)));
    }
};

}  // namespace vexel3d
