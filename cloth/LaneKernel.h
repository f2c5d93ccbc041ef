// The relaxation of a run's lanes (LinkRuns.h), written once for any register width. `V` gives
// the register type `R`, its lane count `W` and the operations; a file that builds the kernel for
// a wider instruction set includes this after switching the compiler to that set, so everything
// here has internal linkage and no copy of it is shared between instruction sets.
//
// Each lane is a chain: the second end of one link is the first end of the next, so it stays in
// registers and each node is loaded and stored once per run. The chain is latency bound, and a
// group of W lanes keeps one of them in flight: G groups go step by step side by side.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "cloth/ClothState.h"
#include "cloth/LinkRuns.h"

namespace {
// The register of W floats, given by the file that includes this for its instruction set.
template <int W>
struct FloatRegister;

// Ends of the links of one group, one coordinate per register, lane q for link q. They depend on
// the lane count alone, so that register types of one width share them.
template <int W>
struct EndsIn {
    typename FloatRegister<W>::Type x, y, z, w;
};
template <class V>
using Ends = EndsIn<V::W>;

// A loop over the groups, unrolled: the groups' chains are independent, and the processor
// overlaps them only if their operations come interleaved in the instruction stream, each step of
// every group before the next step of any. Unrolled, the groups' registers are no array either.
#define VELUMO_EACH_GROUP(g) _Pragma("GCC unroll 8") for (int g = 0; g < G; ++g)

// relaxLink on G groups of W links at once: the same operations in the same order, and an end
// that the one-by-one form leaves alone keeps its bits (V::subMasked); b's correction is
// subtracted negated, which IEEE defines as the same sum.
template <class V, int G>
[[gnu::always_inline]] inline void relaxEnds(Ends<V> *a, Ends<V> *b, const typename V::R *rest) {
    using R = typename V::R;
    const R zero = V::zero();
    using M = typename V::M;
    R dx[G], dy[G], dz[G], len[G], k[G], ta[G], tb[G];
    M moveA[G], moveB[G];
    VELUMO_EACH_GROUP(g) {
        dx[g] = V::sub(a[g].x, b[g].x);
        dy[g] = V::sub(a[g].y, b[g].y);
        dz[g] = V::sub(a[g].z, b[g].z);
    }
    VELUMO_EACH_GROUP(g) {
        len[g] = V::add(V::mul(dx[g], dx[g]), V::mul(dy[g], dy[g]));
    }
    VELUMO_EACH_GROUP(g) {
        len[g] = V::add(len[g], V::mul(dz[g], dz[g]));
    }
    VELUMO_EACH_GROUP(g) {
        len[g] = V::sqrt(len[g]);
    }
    VELUMO_EACH_GROUP(g) {
        k[g] = V::div(V::sub(len[g], rest[g]), V::mul(V::add(a[g].w, b[g].w), len[g]));
    }
    // A pinned end stays, and a link with both ends pinned moves nothing; a zero length leaves
    // both ends alone. The negation of wb * k is the product of -wb and k.
    VELUMO_EACH_GROUP(g) {
        const M live = V::cmpneq(len[g], zero);
        moveA[g] = V::andm(live, V::cmpneq(a[g].w, zero));
        moveB[g] = V::andm(live, V::cmpneq(b[g].w, zero));
        ta[g] = V::mul(a[g].w, k[g]);
        tb[g] = V::mul(V::xorr(b[g].w, V::set1(-0.0f)), k[g]);
    }
    VELUMO_EACH_GROUP(g) {
        a[g].x = V::subMasked(a[g].x, moveA[g], V::mul(dx[g], ta[g]));
        b[g].x = V::subMasked(b[g].x, moveB[g], V::mul(dx[g], tb[g]));
    }
    VELUMO_EACH_GROUP(g) {
        a[g].y = V::subMasked(a[g].y, moveA[g], V::mul(dy[g], ta[g]));
        b[g].y = V::subMasked(b[g].y, moveB[g], V::mul(dy[g], tb[g]));
    }
    VELUMO_EACH_GROUP(g) {
        a[g].z = V::subMasked(a[g].z, moveA[g], V::mul(dz[g], ta[g]));
        b[g].z = V::subMasked(b[g].z, moveB[g], V::mul(dz[g], tb[g]));
    }
}

// The lanes of up to G groups of a run. A lane's slot holds its current first end and link;
// spare slots repeat the run's last lane, computing the same values from the same loads and
// storing the same bits.
template <int Slots>
struct LaneSlots {
    float *node[Slots];
    const ClothLink *link[Slots];
    int32_t lane[Slots];
};

// A diagonals lane reaching the end of its row goes on at the start of the same row: `period`
// lanes a row. `u[g]` follows the column of group g's first lane as t goes on.
template <int G>
struct Wrapping {
    int32_t period;
    int32_t span[G];  // lanes of the group after its first, spare slots not counted
    int32_t u[G];     // (t + first lane) mod period
};

// The lane of group g whose column comes round to 0 at this step leaves its carried end at the
// end of the row and takes up the row's first node, which no link of the run has touched yet. Both
// go by way of memory apart from the other lanes, whose chains go on in registers undelayed.
template <class V, int G>
[[gnu::always_inline]] inline void wrapLane(LaneSlots<G * V::W> &s, Wrapping<G> &wrap, int g,
                                            Ends<V> &a, ptrdiff_t at) {
    constexpr int W = V::W;
    int32_t &u = wrap.u[g];
    if (++u == wrap.period) u = 0;
    if (u != 0 && u < wrap.period - wrap.span[g]) return;
    const int32_t j = u == 0 ? 0 : wrap.period - u;
    const int32_t lane = s.lane[g * W] + j;
    alignas(32) float carried[3][W];
    V::storeAligned(carried[0], a.x);
    V::storeAligned(carried[1], a.y);
    V::storeAligned(carried[2], a.z);
    // The weight is never written: it is the one in memory.
    float *end = s.node[g * W + j] + at;
    end[0] = carried[0][j], end[1] = carried[1][j], end[2] = carried[2][j];
    // Without a branch per slot, which would follow the lane round the group.
#pragma GCC unroll 16
    for (int q = g * W; q < g * W + W; ++q) {
        const ptrdiff_t back = s.lane[q] == lane ? wrap.period : 0;
        s.node[q] -= 4 * back;
        s.link[q] -= back;
    }
    const float *start = s.node[g * W + j] + at;
    const typename V::M take =
        V::cmpeq(V::lanesOf(s.lane + g * W), V::set1(static_cast<float>(lane)));
    a.x = V::select(take, V::set1(start[0]), a.x);
    a.y = V::select(take, V::set1(start[1]), a.y);
    a.z = V::select(take, V::set1(start[2]), a.z);
    a.w = V::select(take, V::set1(start[3]), a.w);
}

// Steps `steps` links along every lane of the G groups in `s`, group g in slots [g W, g W + W).
template <class V, int G, bool SameRest, bool Wrap>
void relaxLaneGroups(LaneSlots<G * V::W> &s, int32_t steps, int32_t nodeStep, int32_t linkStep,
                     float sameRest, Wrapping<G> &wrap) {
    constexpr int W = V::W;
    typename V::R rest[G];
    VELUMO_EACH_GROUP(g) {
        rest[g] = V::set1(sameRest);
    }
    Ends<V> a[G], b[G];
    VELUMO_EACH_GROUP(g) {
        a[g] = V::load(s.node + g * W, 0);
    }
    for (int32_t t = 0; t < steps; ++t) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(t) * nodeStep, next = at + nodeStep;
        if constexpr (Wrap) {
            if (t > 0) {
                VELUMO_EACH_GROUP(g) {
                    wrapLane<V, G>(s, wrap, g, a[g], at);
                }
            }
        }
        VELUMO_EACH_GROUP(g) {
            b[g] = V::load(s.node + g * W, next);
        }
        if constexpr (!SameRest) {
            const ptrdiff_t link = static_cast<ptrdiff_t>(t) * linkStep;
            VELUMO_EACH_GROUP(g) {
                alignas(32) float r[W];
#pragma GCC unroll 8
                for (int q = 0; q < W; ++q) r[q] = s.link[g * W + q][link].restLength;
                rest[g] = V::loadAligned(r);
            }
        }
        relaxEnds<V, G>(a, b, rest);
        VELUMO_EACH_GROUP(g) {
            V::store(a[g], s.node + g * W, at);
            a[g] = b[g];
        }
    }
    const ptrdiff_t last = static_cast<ptrdiff_t>(steps) * nodeStep;
    VELUMO_EACH_GROUP(g) {
        V::store(a[g], s.node + g * W, last);
    }
}

// The lanes [from, from + G W) of `run`, as many as lie before `to`, in G groups.
template <class V, int G, bool SameRest, bool Wrap>
void relaxLaneChunk(float *p, const ClothLink *links, const LinkRun &run, int32_t from,
                    int32_t to) {
    constexpr int W = V::W;
    LaneSlots<G * W> s;
    Wrapping<G> wrap;
    wrap.period = run.count;
    for (int q = 0; q < G * W; ++q) {
        s.lane[q] = from + q < to ? from + q : to - 1;
        s.link[q] = links + run.first + static_cast<ptrdiff_t>(s.lane[q]) * run.laneStride;
        s.node[q] = p + s.link[q]->first;
    }
    for (int g = 0; g < G; ++g) {
        wrap.u[g] = s.lane[g * W];
        wrap.span[g] = s.lane[g * W + W - 1] - s.lane[g * W];
    }
    relaxLaneGroups<V, G, SameRest, Wrap>(s, run.length, run.nodeStep, run.linkStep, run.rest,
                                          wrap);
}

// The lanes [from, to) of `run`, G groups at a time; the last ones fill fewer groups. Spare slots
// repeat lane to - 1, so that a call touches the nodes of its own lanes only.
template <class V, int G, bool SameRest, bool Wrap>
void relaxLanesFrom(float *p, const ClothLink *links, const LinkRun &run, int32_t from,
                    int32_t to) {
    for (; to - from > (G - 1) * V::W; from += G * V::W)
        relaxLaneChunk<V, G, SameRest, Wrap>(p, links, run, from, to);
    if constexpr (G > 1) {
        if (from < to) relaxLanesFrom<V, G - 1, SameRest, Wrap>(p, links, run, from, to);
    }
}

// The lanes [from, to) of a chains or diagonals run, G groups of lanes in flight. No two lanes of
// a run share a node, so calls on disjoint ranges may run at once and give the same bits.
template <class V, int G>
void relaxLanes(float *p, const ClothLink *links, const LinkRun &run, int32_t from, int32_t to) {
    const bool wrap = run.kind == LinkRunDiagonals;
    if (run.sameRest && wrap) return relaxLanesFrom<V, G, true, true>(p, links, run, from, to);
    if (run.sameRest) return relaxLanesFrom<V, G, true, false>(p, links, run, from, to);
    if (wrap) return relaxLanesFrom<V, G, false, true>(p, links, run, from, to);
    relaxLanesFrom<V, G, false, false>(p, links, run, from, to);
}
}  // namespace
