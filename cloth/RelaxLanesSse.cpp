// Relaxation four links at a time in SSE2 registers: the lanes of chains and diagonals runs, and
// disjoint runs four links at a time.
#if defined(__SSE2__)
#include <emmintrin.h>

#include "cloth/LaneKernel.h"
#include "cloth/RelaxLanes.h"

namespace {
struct Sse {
    using R = __m128;
    static constexpr int W = 4;
    [[gnu::always_inline]] static R zero() { return _mm_setzero_ps(); }
    [[gnu::always_inline]] static R set1(float f) { return _mm_set1_ps(f); }
    [[gnu::always_inline]] static R add(R a, R b) { return _mm_add_ps(a, b); }
    [[gnu::always_inline]] static R sub(R a, R b) { return _mm_sub_ps(a, b); }
    [[gnu::always_inline]] static R mul(R a, R b) { return _mm_mul_ps(a, b); }
    [[gnu::always_inline]] static R div(R a, R b) { return _mm_div_ps(a, b); }
    [[gnu::always_inline]] static R sqrt(R a) { return _mm_sqrt_ps(a); }
    [[gnu::always_inline]] static R cmpneq(R a, R b) { return _mm_cmpneq_ps(a, b); }
    [[gnu::always_inline]] static R andr(R a, R b) { return _mm_and_ps(a, b); }
    [[gnu::always_inline]] static R xorr(R a, R b) { return _mm_xor_ps(a, b); }
    [[gnu::always_inline]] static R loadAligned(const float *f) { return _mm_load_ps(f); }

    // Four records, the `at` floats beyond n[0] .. n[3], one coordinate per register.
    [[gnu::always_inline]] static Ends<Sse> load(float *const *n, ptrdiff_t at) {
        Ends<Sse> e{_mm_loadu_ps(n[0] + at), _mm_loadu_ps(n[1] + at), _mm_loadu_ps(n[2] + at),
                    _mm_loadu_ps(n[3] + at)};
        _MM_TRANSPOSE4_PS(e.x, e.y, e.z, e.w);
        return e;
    }

    // Each record written as two halves, which takes half the shuffles of a transpose back; the
    // weights are written back unchanged.
    [[gnu::always_inline]] static void store(const Ends<Sse> &e, float *const *n, ptrdiff_t at) {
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
    }

    // Each record written whole, so that a load of it soon after is forwarded from the store.
    [[gnu::always_inline]] static void storeWhole(Ends<Sse> e, float *const *n, ptrdiff_t at) {
        _MM_TRANSPOSE4_PS(e.x, e.y, e.z, e.w);
        _mm_storeu_ps(n[0] + at, e.x);
        _mm_storeu_ps(n[1] + at, e.y);
        _mm_storeu_ps(n[2] + at, e.z);
        _mm_storeu_ps(n[3] + at, e.w);
    }
};

// Links q0 .. q3 of a disjoint run whose first link runs from f to s. A run whose length is not
// a multiple of four repeats its last link in the spare lanes: both lanes compute the same
// values from the same loads and store the same bits.
[[gnu::always_inline]] inline void relaxDisjointGroup(float *f, float *s, const ClothLink *l,
                                                      int32_t q0, int32_t q1, int32_t q2,
                                                      int32_t q3) {
    float *const firsts[4] = {f + 4 * q0, f + 4 * q1, f + 4 * q2, f + 4 * q3};
    float *const seconds[4] = {s + 4 * q0, s + 4 * q1, s + 4 * q2, s + 4 * q3};
    Ends<Sse> a = Sse::load(firsts, 0);
    Ends<Sse> b = Sse::load(seconds, 0);
    const __m128 rest =
        _mm_setr_ps(l[q0].restLength, l[q1].restLength, l[q2].restLength, l[q3].restLength);
    relaxEnds<Sse, 1>(&a, &b, &rest);
    Sse::store(a, firsts, 0);
    Sse::store(b, seconds, 0);
}

void relaxDisjoint(float *p, const ClothLink *l, int32_t count) {
    float *f = p + l[0].first, *s = p + l[0].second;
    int32_t m = 0;
    for (; m + 4 <= count; m += 4) relaxDisjointGroup(f, s, l, m, m + 1, m + 2, m + 3);
    if (m == count) return;
    const int32_t last = count - 1;
    relaxDisjointGroup(f, s, l, m, m + 1 < last ? m + 1 : last, m + 2 < last ? m + 2 : last, last);
}
}  // namespace

void relaxRunSse(float *p, const ClothLink *links, const LinkRun &run) {
    if (run.kind == LinkRunDisjoint) {
        relaxDisjoint(p, links + run.first, run.count);
        return;
    }
    // Three groups: fewer leave the processor idle, more overflow its scheduler.
    relaxLanes<Sse, 3>(p, links, run);
}
#endif
