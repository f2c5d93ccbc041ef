// Relaxation eight links at a time as with AVX, built for AVX-512 with its 256-bit forms: twice
// the registers, so that three groups go side by side without spilling, and mask registers, so
// that an end that stays is never touched. Only 256-bit registers are used, which keep the
// processor at its AVX clock. Only this file is built for AVX-512, and only what it defines after
// the switch below: the callers check that the processor has it. The instruction set has fused
// multiply-add, but contraction stays off for the whole build, so every product and sum is
// rounded on its own as the one-by-one form rounds it.
#include <stddef.h>

#include "cloth/RelaxLanes.h"

#if defined(VELUMO_RELAX_AVX)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl")
#endif

#define VELUMO_CLOTH_AVX 1
#include "cloth/SimdOps.h"

namespace {
struct AvxMasked : Avx {
    using M = __mmask8;
    [[gnu::always_inline]] static M cmpneq(R a, R b) {
        return _mm256_cmp_ps_mask(a, b, _CMP_NEQ_UQ);
    }
    [[gnu::always_inline]] static M andm(M a, M b) { return static_cast<M>(a & b); }
    [[gnu::always_inline]] static M cmpeq(R a, R b) { return _mm256_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
    [[gnu::always_inline]] static R select(M m, R t, R f) { return _mm256_mask_mov_ps(f, m, t); }
    // x less d where `move` is set; elsewhere x keeps its bits.
    [[gnu::always_inline]] static R subMasked(R x, M move, R d) {
        return _mm256_mask_sub_ps(x, move, x, d);
    }
};
}  // namespace

void relaxLanesAvx512(float *p, const ClothLink *links, const LinkRun &run, int32_t from,
                      int32_t to) {
    relaxLanes<AvxMasked, 3>(p, links, run, from, to);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
