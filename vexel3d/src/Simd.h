// Four floats or four 32-bit integers at once: SSE2, the floor of both targets. Thin enough that
// the compiler sees through it, so the coverage and depth loops stay a handful of instructions per
// block of four samples.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace vexel3d {

struct F4 {
    __m128 v;
    F4() = default;
    explicit F4(__m128 x) : v(x) {}
    explicit F4(float x) : v(_mm_set1_ps(x)) {}
    F4(float a, float b, float c, float d) : v(_mm_setr_ps(a, b, c, d)) {}
    static F4 load(const float *p) { return F4(_mm_loadu_ps(p)); }
    void store(float *p) const { _mm_storeu_ps(p, v); }
};

inline F4 operator+(F4 a, F4 b) {
    return F4(_mm_add_ps(a.v, b.v));
}
inline F4 operator-(F4 a, F4 b) {
    return F4(_mm_sub_ps(a.v, b.v));
}
inline F4 operator*(F4 a, F4 b) {
    return F4(_mm_mul_ps(a.v, b.v));
}
inline F4 operator/(F4 a, F4 b) {
    return F4(_mm_div_ps(a.v, b.v));
}
inline F4 operator>(F4 a, F4 b) {
    return F4(_mm_cmpgt_ps(a.v, b.v));
}
inline F4 operator==(F4 a, F4 b) {
    return F4(_mm_cmpeq_ps(a.v, b.v));
}
inline F4 operator&(F4 a, F4 b) {
    return F4(_mm_and_ps(a.v, b.v));
}
inline F4 operator|(F4 a, F4 b) {
    return F4(_mm_or_ps(a.v, b.v));
}
inline F4 min(F4 a, F4 b) {
    return F4(_mm_min_ps(a.v, b.v));
}
inline F4 max(F4 a, F4 b) {
    return F4(_mm_max_ps(a.v, b.v));
}
inline F4 sqrt(F4 a) {
    return F4(_mm_sqrt_ps(a.v));
}
// 1 / sqrt(a) for normal positive a, to about 2^-22 relative: the estimate and one Newton step,
// a fraction of the latency of a square root and a division.
inline F4 rsqrt(F4 a) {
    F4 y(_mm_rsqrt_ps(a.v));
    return y * (F4(1.5f) - F4(0.5f) * a * y * y);
}
// 1 / a for normal a, to about 2^-22 relative, the same way.
inline F4 reciprocal(F4 a) {
    F4 y(_mm_rcp_ps(a.v));
    return y * (F4(2.0f) - a * y);
}
inline F4 operator~(F4 a) {
    return F4(_mm_xor_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(-1))));
}
// A float whose bits are all ones, to build masks lane by lane.
inline float bitsOn() {
    return _mm_cvtss_f32(_mm_castsi128_ps(_mm_set1_epi32(-1)));
}
// The largest and the smallest lane.
inline float largest(F4 a) {
    const __m128 b = _mm_max_ps(a.v, _mm_movehl_ps(a.v, a.v));
    return _mm_cvtss_f32(_mm_max_ss(b, _mm_shuffle_ps(b, b, 1)));
}
inline float smallest(F4 a) {
    const __m128 b = _mm_min_ps(a.v, _mm_movehl_ps(a.v, a.v));
    return _mm_cvtss_f32(_mm_min_ss(b, _mm_shuffle_ps(b, b, 1)));
}
// mask ? a : b, with mask lanes all ones or all zeros.
inline F4 select(F4 mask, F4 a, F4 b) {
    return F4(_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v)));
}
inline int moveMask(F4 mask) {
    return _mm_movemask_ps(mask.v);
}
// Rounded down, for |x| below 2^31.
inline F4 floor4(F4 x) {
    F4 t(_mm_cvtepi32_ps(_mm_cvttps_epi32(x.v)));
    return t - ((t > x) & F4(1.0f));
}

inline F4 absolute(F4 x) {
    return F4(_mm_and_ps(x.v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))));
}
// x - floor(x); past 2^23 every float is whole, so the fraction is 0 there.
inline F4 fraction(F4 x) {
    return (F4(8388608.0f) > absolute(x)) & (x - floor4(x));
}
// All ones where x is finite: x - x is NaN for infinities and NaN.
inline F4 isFinite(F4 x) {
    return (x - x) == F4(0.0f);
}
inline F4 toFloat(__m128i i) {
    return F4(_mm_cvtepi32_ps(i));
}

// Indices at most one period outside [0, n), as folded coordinates give them; `last` is n - 1.
inline __m128i wrapNear(__m128i i, __m128i n, __m128i last) {
    i = _mm_add_epi32(i, _mm_and_si128(_mm_cmplt_epi32(i, _mm_setzero_si128()), n));
    return _mm_sub_epi32(i, _mm_and_si128(_mm_cmpgt_epi32(i, last), n));
}
inline __m128i wrapNear(__m128i i, int n) {
    return wrapNear(i, _mm_set1_epi32(n), _mm_set1_epi32(n - 1));
}

// Lane k of a in all four lanes.
inline F4 broadcastLane(F4 a, int k) {
    switch (k) {
        case 0:
            return F4(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(0, 0, 0, 0)));
        case 1:
            return F4(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(1, 1, 1, 1)));
        case 2:
            return F4(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(2, 2, 2, 2)));
        default:
            return F4(_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(3, 3, 3, 3)));
    }
}
// Rows to columns: four colours by channel become four pixels of red, green, blue, alpha.
inline void transpose(F4 &a, F4 &b, F4 &c, F4 &d) {
    _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v);
}

// Four 32-bit integers, such as the triangle ids of four samples, compared lane by lane.
struct U4 {
    __m128i v;
    explicit U4(__m128i x) : v(x) {}
    explicit U4(uint32_t x) : v(_mm_set1_epi32(int(x))) {}
    static U4 load(const uint32_t *p) {
        return U4(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    }
    // p on a 16-byte boundary.
    static U4 loadAligned(const uint32_t *p) {
        return U4(_mm_load_si128(reinterpret_cast<const __m128i *>(p)));
    }
    void storeAligned(uint32_t *p) const { _mm_store_si128(reinterpret_cast<__m128i *>(p), v); }
};

// All ones in the lanes where a and b are equal, as a mask for F4's select and moveMask.
inline F4 operator==(U4 a, U4 b) {
    return F4(_mm_castsi128_ps(_mm_cmpeq_epi32(a.v, b.v)));
}

// mask ? a : b for four 32-bit integers kept in memory.
inline void selectStore(F4 mask, unsigned value, unsigned *p) {
    __m128i m = _mm_castps_si128(mask.v);
    __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i now = _mm_set1_epi32(int(value));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p),
                     _mm_or_si128(_mm_and_si128(m, now), _mm_andnot_si128(m, old)));
}

}  // namespace vexel3d
