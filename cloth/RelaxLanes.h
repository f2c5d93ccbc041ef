// The vector forms of link relaxation, one per instruction set, each giving the bits of relaxLink
// on every link of the run in table order.
#pragma once

#include <stdint.h>

#include "cloth/ClothState.h"
#include "cloth/LinkRuns.h"

// The instruction sets relaxation can use, each able to run whatever the ones before it run.
typedef int32_t RelaxSet;
enum : int32_t { RelaxLinkByLink, RelaxSse2, RelaxAvx, RelaxAvx512 };

// The last set of the list this processor has.
RelaxSet bestRelaxSet();

// relaxTablePasses with instructions of `set` and those before it only.
void relaxTablePassesWith(RelaxSet set, float *positions, const ClothLink *links, int32_t count,
                          int32_t passes);

// A run of any kind but single, four links at a time: the lanes [from, to) of a chains or
// diagonals run, a disjoint run whole. Calls on disjoint ranges of lanes of one run may run at
// once.
void relaxRunSse(float *positions, const ClothLink *links, const LinkRun &run, int32_t from,
                 int32_t to);

#if defined(__x86_64__)
#define VELUMO_RELAX_AVX 1
// The lanes [from, to) of a chains or diagonals run, eight links at a time; only where the
// processor has AVX.
void relaxLanesAvx(float *positions, const ClothLink *links, const LinkRun &run, int32_t from,
                   int32_t to);
// The same with AVX-512's registers; only where the processor has AVX-512 F and VL.
void relaxLanesAvx512(float *positions, const ClothLink *links, const LinkRun &run, int32_t from,
                      int32_t to);
#endif
