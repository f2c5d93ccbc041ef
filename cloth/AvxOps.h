// The operations on AVX registers for LaneKernel.h, eight lanes to a register. Included after the
// switch to an instruction set with AVX, by each file that builds the kernel for one.
#pragma once

#include <immintrin.h>
#include <stddef.h>

#include "cloth/LaneKernel.h"

namespace {
template <>
struct FloatRegister<8> {
    using Type = __m256;
};

struct Avx {
    using R = __m256;
    using M = R;  // all ones in the lanes where it holds
    static constexpr int W = 8;
    [[gnu::always_inline]] static R zero() { return _mm256_setzero_ps(); }
    [[gnu::always_inline]] static R set1(float f) { return _mm256_set1_ps(f); }
    [[gnu::always_inline]] static R add(R a, R b) { return _mm256_add_ps(a, b); }
    [[gnu::always_inline]] static R sub(R a, R b) { return _mm256_sub_ps(a, b); }
    [[gnu::always_inline]] static R mul(R a, R b) { return _mm256_mul_ps(a, b); }
    [[gnu::always_inline]] static R div(R a, R b) { return _mm256_div_ps(a, b); }
    [[gnu::always_inline]] static R sqrt(R a) { return _mm256_sqrt_ps(a); }
    // Unordered counts as not equal, as with SSE's comparison and the scalar test.
    [[gnu::always_inline]] static R cmpneq(R a, R b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
    [[gnu::always_inline]] static M andm(M a, M b) { return _mm256_and_ps(a, b); }
    [[gnu::always_inline]] static R xorr(R a, R b) { return _mm256_xor_ps(a, b); }
    // x less d where `move` is set, x itself elsewhere: x - (+0) is x for every x, -0 included.
    [[gnu::always_inline]] static R subMasked(R x, M move, R d) {
        return _mm256_sub_ps(x, _mm256_and_ps(move, d));
    }
    [[gnu::always_inline]] static R loadAligned(const float *f) { return _mm256_load_ps(f); }
    [[gnu::always_inline]] static void storeAligned(float *f, R a) { _mm256_store_ps(f, a); }
    [[gnu::always_inline]] static M cmpeq(R a, R b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    [[gnu::always_inline]] static R select(M m, R t, R f) { return _mm256_blendv_ps(f, t, m); }
    // Small whole numbers, exact as floats.
    [[gnu::always_inline]] static R lanesOf(const int32_t *i) {
        return _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(i)));
    }

    // Eight records, the `at` floats beyond n[0] .. n[7]: records q and q + 4 share a register,
    // one in each half, and a transpose within the halves gives one coordinate per register.
    [[gnu::always_inline]] static Ends<Avx> load(float *const *n, ptrdiff_t at) {
        R r[4];
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) {
            r[q] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(n[q] + at)),
                                        _mm_loadu_ps(n[q + 4] + at), 1);
        }
        const R t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
        const R t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
        return {_mm256_shuffle_ps(t0, t2, 0x44), _mm256_shuffle_ps(t0, t2, 0xee),
                _mm256_shuffle_ps(t1, t3, 0x44), _mm256_shuffle_ps(t1, t3, 0xee)};
    }

    // Records written whole: one store per record keeps the one store port less busy than
    // halves would.
    [[gnu::always_inline]] static void store(const Ends<Avx> &e, float *const *n, ptrdiff_t at) {
        const R t0 = _mm256_unpacklo_ps(e.x, e.y), t1 = _mm256_unpackhi_ps(e.x, e.y);
        const R t2 = _mm256_unpacklo_ps(e.z, e.w), t3 = _mm256_unpackhi_ps(e.z, e.w);
        const R r[4] = {_mm256_shuffle_ps(t0, t2, 0x44), _mm256_shuffle_ps(t0, t2, 0xee),
                        _mm256_shuffle_ps(t1, t3, 0x44), _mm256_shuffle_ps(t1, t3, 0xee)};
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) {
            _mm_storeu_ps(n[q] + at, _mm256_castps256_ps128(r[q]));
            _mm_storeu_ps(n[q + 4] + at, _mm256_extractf128_ps(r[q], 1));
        }
    }
};
}  // namespace
