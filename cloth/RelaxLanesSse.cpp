// Relaxation four links at a time in the four lanes of SimdOps.h (SSE2 registers, or plain arrays
// without them): the lanes of chains and diagonals runs, and disjoint runs four links at a time.
#include "cloth/LaneKernel.h"
#include "cloth/RelaxLanes.h"
#include "cloth/SimdOps.h"

namespace {
// Links q0 .. q3 of a disjoint run whose first link runs from f to s. A run whose length is not
// a multiple of four repeats its last link in the spare lanes: both lanes compute the same
// values from the same loads and store the same bits.
[[gnu::always_inline]] inline void relaxDisjointGroup(float *f, float *s, const ClothLink *l,
                                                      int32_t q0, int32_t q1, int32_t q2,
                                                      int32_t q3) {
    float *const firsts[4] = {f + 4 * q0, f + 4 * q1, f + 4 * q2, f + 4 * q3};
    float *const seconds[4] = {s + 4 * q0, s + 4 * q1, s + 4 * q2, s + 4 * q3};
    Ends<Four> a = Four::load(firsts, 0);
    Ends<Four> b = Four::load(seconds, 0);
    const Four::R rest =
        Four::setLanes(l[q0].restLength, l[q1].restLength, l[q2].restLength, l[q3].restLength);
    relaxEnds<Four, 1>(&a, &b, &rest);
    Four::store(a, firsts, 0);
    Four::store(b, seconds, 0);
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

void relaxRunSse(float *p, const ClothLink *links, const LinkRun &run, int32_t from, int32_t to) {
    if (run.kind == LinkRunDisjoint) {
        relaxDisjoint(p, links + run.first, run.count);
        return;
    }
    // Two groups: more gain nothing on x86-64 and spill the eight registers of i686.
    relaxLanes<Four, 2>(p, links, run, from, to);
}
