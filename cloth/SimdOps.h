// The cloth's one layer of vector operations: `Four` lanes in SSE2 registers, or in plain arrays on
// a target without SSE2, and `Avx`'s eight for the files built for AVX. Each operation is, lane by
// lane, the IEEE operation the one-by-one code does, so a result never depends on the layer or the
// width it came from. Masks hold all ones in the lanes where they are true.
//
// Everything has internal linkage: a file that builds code for a wider instruction set defines
// VELUMO_CLOTH_AVX and includes this after switching the compiler to that set, and no copy of an
// operation is shared between instruction sets.
#pragma once

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(VELUMO_CLOTH_AVX)
#include <immintrin.h>
#endif

#include "cloth/LaneKernel.h"

namespace {

#if defined(__SSE2__)
using Float4 = __m128;
using Int4 = __m128i;
#else
struct Float4 {
    float lane[4];
};
struct Int4 {
    int32_t lane[4];
};
#endif

template <>
struct FloatRegister<4> {
    using Type = Float4;
};

#define VELUMO_INLINE [[gnu::always_inline]] static inline

struct Four {
    using R = Float4;
    using M = Int4;  // all ones in the lanes where it holds
    using I = Int4;
    static constexpr int W = 4;

#if defined(__SSE2__)
    VELUMO_INLINE R zero() {
        return _mm_setzero_ps();
    }
    VELUMO_INLINE R set1(float f) {
        return _mm_set1_ps(f);
    }
    VELUMO_INLINE R setLanes(float a, float b, float c, float d) {
        return _mm_setr_ps(a, b, c, d);
    }
    VELUMO_INLINE R add(R a, R b) {
        return _mm_add_ps(a, b);
    }
    VELUMO_INLINE R sub(R a, R b) {
        return _mm_sub_ps(a, b);
    }
    VELUMO_INLINE R mul(R a, R b) {
        return _mm_mul_ps(a, b);
    }
    VELUMO_INLINE R div(R a, R b) {
        return _mm_div_ps(a, b);
    }
    VELUMO_INLINE R sqrt(R a) {
        return _mm_sqrt_ps(a);
    }
    VELUMO_INLINE R xorr(R a, R b) {
        return _mm_xor_ps(a, b);
    }
    VELUMO_INLINE R loadAligned(const float *f) {
        return _mm_load_ps(f);
    }
    VELUMO_INLINE R load(const float *f) {
        return _mm_loadu_ps(f);
    }
    VELUMO_INLINE void storeAligned(float *f, R a) {
        _mm_store_ps(f, a);
    }
    // Unordered counts as not equal, as in the scalar test a != b.
    VELUMO_INLINE M cmpneq(R a, R b) {
        return _mm_castps_si128(_mm_cmpneq_ps(a, b));
    }
    VELUMO_INLINE M cmpeq(R a, R b) {
        return _mm_castps_si128(_mm_cmpeq_ps(a, b));
    }
    VELUMO_INLINE M cmplt(R a, R b) {
        return _mm_castps_si128(_mm_cmplt_ps(a, b));
    }
    VELUMO_INLINE M cmple(R a, R b) {
        return _mm_castps_si128(_mm_cmple_ps(a, b));
    }
    VELUMO_INLINE M cmpge(R a, R b) {
        return _mm_castps_si128(_mm_cmpge_ps(a, b));
    }
    VELUMO_INLINE M andm(M a, M b) {
        return _mm_and_si128(a, b);
    }
    // Where `a` is false and `b` true.
    VELUMO_INLINE M andNot(M a, M b) {
        return _mm_andnot_si128(a, b);
    }
    // Bit q for lane q.
    VELUMO_INLINE int bits(M m) {
        return _mm_movemask_ps(_mm_castsi128_ps(m));
    }
    VELUMO_INLINE R select(M m, R t, R f) {
        const R mask = _mm_castsi128_ps(m);
        return _mm_or_ps(_mm_and_ps(mask, t), _mm_andnot_ps(mask, f));
    }
    // x less d where `move` is set, x itself elsewhere: x - (+0) is x for every x, -0 included.
    VELUMO_INLINE R subMasked(R x, M move, R d) {
        return _mm_sub_ps(x, _mm_and_ps(_mm_castsi128_ps(move), d));
    }
    // Small whole numbers, exact as floats.
    VELUMO_INLINE R lanesOf(const int32_t *i) {
        return _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(i)));
    }
    // Rows of a 4 x 4 block in, its columns out.
    VELUMO_INLINE void transpose(R &a, R &b, R &c, R &d) {
        _MM_TRANSPOSE4_PS(a, b, c, d);
    }
    VELUMO_INLINE I bitsAsInts(R a) {
        return _mm_castps_si128(a);
    }

    VELUMO_INLINE I set1(int32_t i) {
        return _mm_set1_epi32(i);
    }
    VELUMO_INLINE I setLanes(int32_t a, int32_t b, int32_t c, int32_t d) {
        return _mm_setr_epi32(a, b, c, d);
    }
    VELUMO_INLINE I load(const int32_t *i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(i));
    }
    VELUMO_INLINE M cmpgt(I a, I b) {
        return _mm_cmpgt_epi32(a, b);
    }
    VELUMO_INLINE M cmplt(I a, I b) {
        return _mm_cmplt_epi32(a, b);
    }
    VELUMO_INLINE M cmpeq(I a, I b) {
        return _mm_cmpeq_epi32(a, b);
    }
    // The same on each 16-bit half of a lane: wrapping sums, differences that stop at 0, and
    // equality.
    VELUMO_INLINE I add16(I a, I b) {
        return _mm_add_epi16(a, b);
    }
    VELUMO_INLINE I subFloored16(I a, I b) {
        return _mm_subs_epu16(a, b);
    }
    VELUMO_INLINE I cmpeq16(I a, I b) {
        return _mm_cmpeq_epi16(a, b);
    }
#else
    // Lane by lane, with the same operations as the registers.
    template <class F>
    VELUMO_INLINE R map(F f) {
        R r;
        for (int q = 0; q < 4; ++q) r.lane[q] = f(q);
        return r;
    }
    template <class F>
    VELUMO_INLINE I mapInts(F f) {
        I r;
        for (int q = 0; q < 4; ++q) r.lane[q] = f(q);
        return r;
    }
    VELUMO_INLINE uint32_t bitsOf(float f) {
        uint32_t u;
        memcpy(&u, &f, sizeof u);
        return u;
    }
    VELUMO_INLINE float floatOf(uint32_t u) {
        float f;
        memcpy(&f, &u, sizeof f);
        return f;
    }
    VELUMO_INLINE R zero() {
        return set1(0.0f);
    }
    VELUMO_INLINE R set1(float f) {
        return map([&](int) { return f; });
    }
    VELUMO_INLINE R setLanes(float a, float b, float c, float d) {
        return R{{a, b, c, d}};
    }
    VELUMO_INLINE R add(R a, R b) {
        return map([&](int q) { return a.lane[q] + b.lane[q]; });
    }
    VELUMO_INLINE R sub(R a, R b) {
        return map([&](int q) { return a.lane[q] - b.lane[q]; });
    }
    VELUMO_INLINE R mul(R a, R b) {
        return map([&](int q) { return a.lane[q] * b.lane[q]; });
    }
    VELUMO_INLINE R div(R a, R b) {
        return map([&](int q) { return a.lane[q] / b.lane[q]; });
    }
    VELUMO_INLINE R sqrt(R a) {
        return map([&](int q) { return sqrtf(a.lane[q]); });
    }
    VELUMO_INLINE R xorr(R a, R b) {
        return map([&](int q) { return floatOf(bitsOf(a.lane[q]) ^ bitsOf(b.lane[q])); });
    }
    VELUMO_INLINE R loadAligned(const float *f) {
        return load(f);
    }
    VELUMO_INLINE R load(const float *f) {
        return map([&](int q) { return f[q]; });
    }
    VELUMO_INLINE void storeAligned(float *f, R a) {
        for (int q = 0; q < 4; ++q) f[q] = a.lane[q];
    }
    VELUMO_INLINE M cmpneq(R a, R b) {
        return mapInts([&](int q) { return -int32_t(!(a.lane[q] == b.lane[q])); });
    }
    VELUMO_INLINE M cmpeq(R a, R b) {
        return mapInts([&](int q) { return -int32_t(a.lane[q] == b.lane[q]); });
    }
    VELUMO_INLINE M cmplt(R a, R b) {
        return mapInts([&](int q) { return -int32_t(a.lane[q] < b.lane[q]); });
    }
    VELUMO_INLINE M cmple(R a, R b) {
        return mapInts([&](int q) { return -int32_t(a.lane[q] <= b.lane[q]); });
    }
    VELUMO_INLINE M cmpge(R a, R b) {
        return mapInts([&](int q) { return -int32_t(a.lane[q] >= b.lane[q]); });
    }
    VELUMO_INLINE M andm(M a, M b) {
        return mapInts([&](int q) { return a.lane[q] & b.lane[q]; });
    }
    VELUMO_INLINE M andNot(M a, M b) {
        return mapInts([&](int q) { return ~a.lane[q] & b.lane[q]; });
    }
    VELUMO_INLINE int bits(M m) {
        int b = 0;
        for (int q = 0; q < 4; ++q) b |= (m.lane[q] < 0) << q;
        return b;
    }
    VELUMO_INLINE R select(M m, R t, R f) {
        return map([&](int q) { return m.lane[q] != 0 ? t.lane[q] : f.lane[q]; });
    }
    VELUMO_INLINE R subMasked(R x, M move, R d) {
        return map([&](int q) { return x.lane[q] - (move.lane[q] != 0 ? d.lane[q] : 0.0f); });
    }
    VELUMO_INLINE R lanesOf(const int32_t *i) {
        return map([&](int q) { return static_cast<float>(i[q]); });
    }
    VELUMO_INLINE void transpose(R &a, R &b, R &c, R &d) {
        const R rows[4] = {a, b, c, d};
        R *columns[4] = {&a, &b, &c, &d};
        for (int k = 0; k < 4; ++k)
            for (int q = 0; q < 4; ++q) columns[k]->lane[q] = rows[q].lane[k];
    }
    VELUMO_INLINE I bitsAsInts(R a) {
        return mapInts([&](int q) { return static_cast<int32_t>(bitsOf(a.lane[q])); });
    }

    VELUMO_INLINE I set1(int32_t i) {
        return mapInts([&](int) { return i; });
    }
    VELUMO_INLINE I setLanes(int32_t a, int32_t b, int32_t c, int32_t d) {
        return I{{a, b, c, d}};
    }
    VELUMO_INLINE I load(const int32_t *i) {
        return mapInts([&](int q) { return i[q]; });
    }
    VELUMO_INLINE M cmpgt(I a, I b) {
        return mapInts([&](int q) { return -int32_t(a.lane[q] > b.lane[q]); });
    }
    VELUMO_INLINE M cmplt(I a, I b) {
        return mapInts([&](int q) { return -int32_t(a.lane[q] < b.lane[q]); });
    }
    VELUMO_INLINE M cmpeq(I a, I b) {
        return mapInts([&](int q) { return -int32_t(a.lane[q] == b.lane[q]); });
    }
    template <class F>
    VELUMO_INLINE I halves(I a, I b, F f) {
        return mapInts([&](int q) {
            const uint32_t x = static_cast<uint32_t>(a.lane[q]),
                           y = static_cast<uint32_t>(b.lane[q]);
            const uint32_t lo = f(x & 0xffffu, y & 0xffffu) & 0xffffu;
            const uint32_t hi = f(x >> 16, y >> 16) & 0xffffu;
            return static_cast<int32_t>(hi << 16 | lo);
        });
    }
    VELUMO_INLINE I add16(I a, I b) {
        return halves(a, b, [](uint32_t x, uint32_t y) { return x + y; });
    }
    VELUMO_INLINE I subFloored16(I a, I b) {
        return halves(a, b, [](uint32_t x, uint32_t y) { return x > y ? x - y : 0u; });
    }
    VELUMO_INLINE I cmpeq16(I a, I b) {
        return halves(a, b, [](uint32_t x, uint32_t y) { return x == y ? 0xffffu : 0u; });
    }
#endif

    // Four records, the `at` floats beyond n[0] .. n[3], one coordinate per register.
    VELUMO_INLINE Ends<Four> load(float *const *n, ptrdiff_t at) {
        Ends<Four> e{load(n[0] + at), load(n[1] + at), load(n[2] + at), load(n[3] + at)};
        transpose(e.x, e.y, e.z, e.w);
        return e;
    }

    // The records written back; their weights are written back unchanged.
    VELUMO_INLINE void store(const Ends<Four> &e, float *const *n, ptrdiff_t at) {
#if defined(__SSE2__)
        // Each record as two halves, which takes half the shuffles of a transpose back.
        const R xy01 = _mm_unpacklo_ps(e.x, e.y), xy23 = _mm_unpackhi_ps(e.x, e.y);
        const R zw01 = _mm_unpacklo_ps(e.z, e.w), zw23 = _mm_unpackhi_ps(e.z, e.w);
        _mm_storel_pi(reinterpret_cast<__m64 *>(n[0] + at), xy01);
        _mm_storeh_pi(reinterpret_cast<__m64 *>(n[1] + at), xy01);
        _mm_storel_pi(reinterpret_cast<__m64 *>(n[2] + at), xy23);
        _mm_storeh_pi(reinterpret_cast<__m64 *>(n[3] + at), xy23);
        _mm_storel_pi(reinterpret_cast<__m64 *>(n[0] + at + 2), zw01);
        _mm_storeh_pi(reinterpret_cast<__m64 *>(n[1] + at + 2), zw01);
        _mm_storel_pi(reinterpret_cast<__m64 *>(n[2] + at + 2), zw23);
        _mm_storeh_pi(reinterpret_cast<__m64 *>(n[3] + at + 2), zw23);
#else
        for (int q = 0; q < 4; ++q) {
            n[q][at] = e.x.lane[q], n[q][at + 1] = e.y.lane[q];
            n[q][at + 2] = e.z.lane[q], n[q][at + 3] = e.w.lane[q];
        }
#endif
    }

    // The lanes below `count`, counted from 0.
    VELUMO_INLINE M lanesBelow(int32_t count) {
        return cmplt(setLanes(0, 1, 2, 3), set1(count));
    }
};

// Calls f(q) for every lane q set in `bits`, in increasing order.
template <class F>
[[gnu::always_inline]] inline void forEachLane(int bits, F f) {
    for (; bits != 0; bits &= bits - 1) f(__builtin_ctz(static_cast<unsigned>(bits)));
}

#if defined(VELUMO_CLOTH_AVX)
template <>
struct FloatRegister<8> {
    using Type = __m256;
};

// Eight lanes in AVX registers, for LaneKernel.h.
struct Avx {
    using R = __m256;
    using M = R;  // all ones in the lanes where it holds
    static constexpr int W = 8;
    VELUMO_INLINE R zero() { return _mm256_setzero_ps(); }
    VELUMO_INLINE R set1(float f) { return _mm256_set1_ps(f); }
    VELUMO_INLINE R add(R a, R b) { return _mm256_add_ps(a, b); }
    VELUMO_INLINE R sub(R a, R b) { return _mm256_sub_ps(a, b); }
    VELUMO_INLINE R mul(R a, R b) { return _mm256_mul_ps(a, b); }
    VELUMO_INLINE R div(R a, R b) { return _mm256_div_ps(a, b); }
    VELUMO_INLINE R sqrt(R a) { return _mm256_sqrt_ps(a); }
    // Unordered counts as not equal, as with SSE's comparison and the scalar test.
    VELUMO_INLINE R cmpneq(R a, R b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
    VELUMO_INLINE M andm(M a, M b) { return _mm256_and_ps(a, b); }
    VELUMO_INLINE R xorr(R a, R b) { return _mm256_xor_ps(a, b); }
    // x less d where `move` is set, x itself elsewhere: x - (+0) is x for every x, -0 included.
    VELUMO_INLINE R subMasked(R x, M move, R d) { return _mm256_sub_ps(x, _mm256_and_ps(move, d)); }
    VELUMO_INLINE R loadAligned(const float *f) { return _mm256_load_ps(f); }
    VELUMO_INLINE void storeAligned(float *f, R a) { _mm256_store_ps(f, a); }
    VELUMO_INLINE M cmpeq(R a, R b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    VELUMO_INLINE R select(M m, R t, R f) { return _mm256_blendv_ps(f, t, m); }
    // Small whole numbers, exact as floats.
    VELUMO_INLINE R lanesOf(const int32_t *i) {
        return _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(i)));
    }

    // Eight records, the `at` floats beyond n[0] .. n[7]: records q and q + 4 share a register,
    // one in each half, and a transpose within the halves gives one coordinate per register.
    VELUMO_INLINE Ends<Avx> load(float *const *n, ptrdiff_t at) {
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
    VELUMO_INLINE void store(const Ends<Avx> &e, float *const *n, ptrdiff_t at) {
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
#endif

#undef VELUMO_INLINE

}  // namespace
