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

#include <utility>

#include "cloth/ClothState.h"
#include "cloth/LinkRuns.h"

namespace {
template <class V>
struct Ends {
    typename V::R x, y, z, w;
};

// f(0), f(1) .. f(G - 1), written out: the groups' chains are independent, and the processor
// overlaps them only if their operations come interleaved in the instruction stream, each step
// of every group before the next step of any.
template <int G, class F>
[[gnu::always_inline]] inline void each(F f) {
    [&]<int... g>(std::integer_sequence<int, g...>) {
        (f(g), ...);
    }
    (std::make_integer_sequence<int, G>{});
}

// relaxLink on G groups of W links at once: the same operations in the same order, and an end
// that the one-by-one form leaves alone keeps its bits. Such an end gets x - (+0), which is x
// for every x, -0 included; b's correction is subtracted negated, which IEEE defines as the
// same sum.
template <class V, int G>
[[gnu::always_inline]] inline void relaxEnds(Ends<V> *a, Ends<V> *b, const typename V::R *rest) {
    using R = typename V::R;
    const R zero = V::zero();
    R dx[G], dy[G], dz[G], len[G], k[G], moveA[G], moveB[G], ta[G], tb[G];
    each<G>([&](int g) __attribute__((always_inline)) {
        dx[g] = V::sub(a[g].x, b[g].x);
        dy[g] = V::sub(a[g].y, b[g].y);
        dz[g] = V::sub(a[g].z, b[g].z);
    });
    each<G>([&](int g) __attribute__((always_inline)) {
        len[g] = V::add(V::mul(dx[g], dx[g]), V::mul(dy[g], dy[g]));
    });
    each<G>([&](int g)
                __attribute__((always_inline)) { len[g] = V::add(len[g], V::mul(dz[g], dz[g])); });
    each<G>([&](int g) __attribute__((always_inline)) { len[g] = V::sqrt(len[g]); });
    each<G>([&](int g) __attribute__((always_inline)) {
        k[g] = V::div(V::sub(len[g], rest[g]), V::mul(V::add(a[g].w, b[g].w), len[g]));
    });
    // A pinned end stays, and a link with both ends pinned moves nothing; a zero length leaves
    // both ends alone. The negation of wb * k is the product of -wb and k.
    each<G>([&](int g) __attribute__((always_inline)) {
        const R live = V::cmpneq(len[g], zero);
        moveA[g] = V::andr(live, V::cmpneq(a[g].w, zero));
        moveB[g] = V::andr(live, V::cmpneq(b[g].w, zero));
        ta[g] = V::mul(a[g].w, k[g]);
        tb[g] = V::mul(V::xorr(b[g].w, V::set1(-0.0f)), k[g]);
    });
    each<G>([&](int g) __attribute__((always_inline)) {
        a[g].x = V::sub(a[g].x, V::andr(moveA[g], V::mul(dx[g], ta[g])));
        b[g].x = V::sub(b[g].x, V::andr(moveB[g], V::mul(dx[g], tb[g])));
    });
    each<G>([&](int g) __attribute__((always_inline)) {
        a[g].y = V::sub(a[g].y, V::andr(moveA[g], V::mul(dy[g], ta[g])));
        b[g].y = V::sub(b[g].y, V::andr(moveB[g], V::mul(dy[g], tb[g])));
    });
    each<G>([&](int g) __attribute__((always_inline)) {
        a[g].z = V::sub(a[g].z, V::andr(moveA[g], V::mul(dz[g], ta[g])));
        b[g].z = V::sub(b[g].z, V::andr(moveB[g], V::mul(dz[g], tb[g])));
    });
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
// lanes a row. Group g's first lane is `first[g]`; `u[g]` follows its column as t goes on.
template <int G>
struct Wrapping {
    int32_t period;
    int32_t span[G];  // lanes of the group after its first, spare slots not counted
    int32_t u[G];     // (t + first lane) mod period
};

// The lane of group g whose column comes round to 0 at this step leaves its carried end at the
// end of the row and takes up the row's first node; the group goes through memory for it,
// written whole so that the loads back are forwarded from the stores.
template <class V, int G>
[[gnu::always_inline]] inline void wrapLane(LaneSlots<G * V::W> &s, Wrapping<G> &wrap, int g,
                                            Ends<V> &a, ptrdiff_t at) {
    constexpr int W = V::W;
    int32_t &u = wrap.u[g];
    if (++u == wrap.period) u = 0;
    if (u != 0 && u < wrap.period - wrap.span[g]) return;
    const int32_t lane = s.lane[g * W] + (u == 0 ? 0 : wrap.period - u);
    V::storeWhole(a, s.node + g * W, at);
    for (int q = g * W; q < g * W + W; ++q) {
        if (s.lane[q] != lane) continue;
        s.node[q] -= 4 * static_cast<ptrdiff_t>(wrap.period);
        s.link[q] -= wrap.period;
    }
    a = V::load(s.node + g * W, at);
}

// Steps `steps` links along every lane of the G groups in `s`, group g in slots [g W, g W + W).
template <class V, int G, bool SameRest, bool Wrap>
void relaxLaneGroups(LaneSlots<G * V::W> &s, int32_t steps, int32_t nodeStep, int32_t linkStep,
                     float sameRest, Wrapping<G> &wrap) {
    constexpr int W = V::W;
    typename V::R rest[G];
    each<G>([&](int g) __attribute__((always_inline)) { rest[g] = V::set1(sameRest); });
    Ends<V> a[G], b[G];
    each<G>([&](int g) __attribute__((always_inline)) { a[g] = V::load(s.node + g * W, 0); });
    for (int32_t t = 0; t < steps; ++t) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(t) * nodeStep, next = at + nodeStep;
        if constexpr (Wrap) {
            if (t > 0)
                each<G>([&](int g)
                            __attribute__((always_inline)) { wrapLane(s, wrap, g, a[g], at); });
        }
        each<G>([&](int g)
                    __attribute__((always_inline)) { b[g] = V::load(s.node + g * W, next); });
        if constexpr (!SameRest) {
            const ptrdiff_t link = static_cast<ptrdiff_t>(t) * linkStep;
            each<G>([&](int g) __attribute__((always_inline)) {
                alignas(32) float r[W];
#pragma GCC unroll 8
                for (int q = 0; q < W; ++q) r[q] = s.link[g * W + q][link].restLength;
                rest[g] = V::loadAligned(r);
            });
        }
        relaxEnds<V, G>(a, b, rest);
        each<G>([&](int g) __attribute__((always_inline)) {
            V::store(a[g], s.node + g * W, at);
            a[g] = b[g];
        });
    }
    const ptrdiff_t last = static_cast<ptrdiff_t>(steps) * nodeStep;
    each<G>([&](int g) __attribute__((always_inline)) { V::store(a[g], s.node + g * W, last); });
}

// The lanes [from, from + G W) of `run`, as many as it has, in G groups.
template <class V, int G, bool SameRest, bool Wrap>
void relaxLaneChunk(float *p, const ClothLink *links, const LinkRun &run, int32_t from) {
    constexpr int W = V::W;
    LaneSlots<G * W> s;
    Wrapping<G> wrap;
    wrap.period = run.count;
    for (int q = 0; q < G * W; ++q) {
        s.lane[q] = from + q < run.count ? from + q : run.count - 1;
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

// The lanes of `run` from `from` on, G groups at a time; the last ones fill fewer groups.
template <class V, int G, bool SameRest, bool Wrap>
void relaxLanesFrom(float *p, const ClothLink *links, const LinkRun &run, int32_t from) {
    for (; run.count - from > (G - 1) * V::W; from += G * V::W)
        relaxLaneChunk<V, G, SameRest, Wrap>(p, links, run, from);
    if constexpr (G > 1) {
        if (from < run.count) relaxLanesFrom<V, G - 1, SameRest, Wrap>(p, links, run, from);
    }
}

// Every lane of a chains or diagonals run, G groups of lanes in flight.
template <class V, int G>
void relaxLanes(float *p, const ClothLink *links, const LinkRun &run) {
    const bool wrap = run.kind == LinkRunDiagonals;
    if (run.sameRest && wrap) return relaxLanesFrom<V, G, true, true>(p, links, run, 0);
    if (run.sameRest) return relaxLanesFrom<V, G, true, false>(p, links, run, 0);
    if (wrap) return relaxLanesFrom<V, G, false, true>(p, links, run, 0);
    relaxLanesFrom<V, G, false, false>(p, links, run, 0);
}
}  // namespace
