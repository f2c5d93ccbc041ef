/*
 * Narrows 16-bit samples to 8 bits and resizes four-channel images by bilinear interpolation. Both
 * work on plain sample values and treat the channels alike.
 */
#include "app/cli/Image.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velumo::cli {

// The output must be at least as long as the input, since only the input's size bounds the loops.
void narrowTo8(std::span<const std::uint16_t> in, std::span<std::uint8_t> out) {
    size_t i = 0;
#if defined(__SSE2__)
    // (v * 255 + 32767) / 65535 is (y - (y >> 8)) >> 8 with y = v + 128, for every 16-bit v;
    // y needs seventeen bits, so the lanes are 32 bits wide.
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi32(128);
    // For v = 128, y is 256 and the result 255 >> 8 = 0; for v = 129 it is 256 >> 8 = 1; 65535
    // gives 255.
    auto narrow = [&](__m128i v) {
        const __m128i y = _mm_add_epi32(v, half);
        return _mm_srli_epi32(_mm_sub_epi32(y, _mm_srli_epi32(y, 8)), 8);
    };
    for (; i + 16 <= in.size(); i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&in[i]));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&in[i + 8]));
        // Interleaving with zero widens the samples to 32 bits. The narrowed lanes are at most
        // 255, so neither signed pack nor the final unsigned one saturates.
        const __m128i lo = _mm_packs_epi32(narrow(_mm_unpacklo_epi16(a, zero)),
                                           narrow(_mm_unpackhi_epi16(a, zero)));
        const __m128i hi = _mm_packs_epi32(narrow(_mm_unpacklo_epi16(b, zero)),
                                           narrow(_mm_unpackhi_epi16(b, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&out[i]), _mm_packus_epi16(lo, hi));
    }
#endif
    // Takes the last samples that do not fill a block of sixteen, or all of them without SSE2.
    for (; i < in.size(); ++i) out[i] = to8(in[i]);
}

Image resized(const Image &image, int width, int height) {
    if (image.width == width && image.height == height) return image;
    Image out(width, height);
    // An empty source has no pixel to read, and the clamps below would get an upper bound under
    // zero.
    if (image.width <= 0 || image.height <= 0) return out;
    const float sx = static_cast<float>(image.width) / width;
    const float sy = static_cast<float>(image.height) / height;
    for (int y = 0; y < height; ++y) {
        // Pixel centres are matched: halving the height puts output row 0 at 0.5 * 2 - 0.5 = 0.5,
        // midway between source rows 0 and 1. The clamp keeps border positions inside the image.
        float fy = std::clamp((y + 0.5f) * sy - 0.5f, 0.0f, static_cast<float>(image.height - 1));
        int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, image.height - 1);
        float ty = fy - y0;
        for (int x = 0; x < width; ++x) {
            float fx =
                std::clamp((x + 0.5f) * sx - 0.5f, 0.0f, static_cast<float>(image.width - 1));
            int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, image.width - 1);
            float tx = fx - x0;
            auto a = image.pixel(x0, y0), b = image.pixel(x1, y0);
            auto c = image.pixel(x0, y1), d = image.pixel(x1, y1);
            auto o = out.pixel(x, y);
            for (int k = 0; k < 4; ++k) {
                float top = a[k] + (b[k] - static_cast<float>(a[k])) * tx;
                float bottom = c[k] + (d[k] - static_cast<float>(c[k])) * tx;
                o[k] = static_cast<std::uint16_t>(std::lround(top + (bottom - top) * ty));
            }
        }
    }
    return out;
}

}  // namespace velumo::cli
