// Relaxation eight links at a time in AVX registers, for the lanes of chains and diagonals runs.
// Only this file is built for AVX, and only what it defines after the switch below: the callers
// check that the processor has it. Fused multiply-add stays off, as it would change the bits.
#include <stddef.h>

#include <utility>

#include "cloth/RelaxLanes.h"

#if defined(VELUMO_RELAX_AVX)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

#include "cloth/LaneKernel.h"

namespace {
struct Avx {
    using R = __m256;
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
    [[gnu::always_inline]] static R andr(R a, R b) { return _mm256_and_ps(a, b); }
    [[gnu::always_inline]] static R xorr(R a, R b) { return _mm256_xor_ps(a, b); }
    [[gnu::always_inline]] static R loadAligned(const float *f) { return _mm256_load_ps(f); }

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
    // halves would, and a load soon after is forwarded.
    [[gnu::always_inline]] static void storeWhole(const Ends<Avx> &e, float *const *n,
                                                  ptrdiff_t at) {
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
    [[gnu::always_inline]] static void store(const Ends<Avx> &e, float *const *n, ptrdiff_t at) {
        storeWhole(e, n, at);
    }
};
}  // namespace

void relaxLanesAvx(float *p, const ClothLink *links, const LinkRun &run) {
    relaxLanes<Avx, 3>(p, links, run);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
