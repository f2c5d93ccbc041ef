// The vector forms of link relaxation, one per instruction set, each giving the bits of relaxLink
// on every link of the run in table order.
#pragma once

#include <stdint.h>

#include "cloth/ClothState.h"
#include "cloth/LinkRuns.h"

// Widest registers relaxation uses: 1 relaxes link by link, 4 with SSE2, 8 with AVX.
int32_t widestRelaxLanes();

// relaxTablePasses with registers of at most `lanes` floats.
void relaxTablePassesInLanes(int32_t lanes, float *positions, const ClothLink *links, int32_t count,
                             int32_t passes);

#if defined(__SSE2__)
// A run of any kind but single, four links at a time.
void relaxRunSse(float *positions, const ClothLink *links, const LinkRun &run);
#endif

#if defined(__x86_64__)
#define VELUMO_RELAX_AVX 1
// A chains or diagonals run, eight links at a time; only where the processor has AVX.
void relaxLanesAvx(float *positions, const ClothLink *links, const LinkRun &run);
#endif
