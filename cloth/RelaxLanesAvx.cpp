// Relaxation eight links at a time in AVX registers, for the lanes of chains and diagonals runs.
// Only this file is built for AVX, and only what it defines after the switch below: the callers
// check that the processor has it. Fused multiply-add stays off, as it would change the bits.
#include <stddef.h>

#include "cloth/RelaxLanes.h"

#if defined(VELUMO_RELAX_AVX)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

#define VELUMO_CLOTH_AVX 1
#include "cloth/SimdOps.h"

void relaxLanesAvx(float *p, const ClothLink *links, const LinkRun &run, int32_t from, int32_t to) {
    // Two groups: more spill registers and gain nothing.
    relaxLanes<Avx, 2>(p, links, run, from, to);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
