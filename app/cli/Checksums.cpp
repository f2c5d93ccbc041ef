#include "app/cli/Checksums.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velumo::cli {

std::uint32_t crc32(std::span<const std::byte> data) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::byte b : data) c = table[(c ^ static_cast<std::uint32_t>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::span<const std::byte> data, std::uint32_t start) {
    // 5552 bytes is the longest run whose sums cannot overflow 32 bits before the modulo.
    constexpr size_t kRun = 5552;
    constexpr std::uint32_t kBase = 65521;
    std::uint64_t a = start & 0xFFFF, b = start >> 16;
    const auto *p = reinterpret_cast<const std::uint8_t *>(data.data());
    size_t left = data.size();
#if defined(__SSE2__)
    // Sixteen bytes a step: b gains 16 a plus the bytes weighted 16 down to 1, a their sum.
    // Over a run, the a of each step is the run's starting a plus the sums of the steps before.
    const __m128i zero = _mm_setzero_si128();
    const __m128i firstWeights = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
    const __m128i lastWeights = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
    auto total = [](__m128i v) {
        alignas(16) std::uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes), v);
        return std::uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
    };
    while (left >= 16) {
        const size_t steps = std::min(left, kRun) / 16;
        __m128i sums = zero, sumsBefore = zero, weighted = zero;
        for (size_t k = 0; k < steps; ++k, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            sumsBefore = _mm_add_epi32(sumsBefore, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
            weighted = _mm_add_epi32(
                weighted, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), firstWeights),
                                        _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), lastWeights)));
        }
        b = (b + 16 * steps * a + 16 * total(sumsBefore) + total(weighted)) % kBase;
        a = (a + total(sums)) % kBase;
        left -= steps * 16;
    }
#endif
    while (left > 0) {
        const size_t n = std::min(left, kRun);
        for (size_t i = 0; i < n; ++i) {
            a += p[i];
            b += a;
        }
        a %= kBase;
        b %= kBase;
        p += n;
        left -= n;
    }
    return static_cast<std::uint32_t>(b << 16 | a);
}

}  // namespace velumo::cli
