// Link relaxation: each link in table order is restored to its rest length, the correction
// shared between its ends in proportion to their mobility weights.
//
// The table is read as runs (LinkRuns.h) whose links go four at a time with the very same
// single-precision operations, giving the same bits as one by one. A step's passes read the
// table once: its runs are kept in a plan for all of them.
#include <math.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cloth/Cloth.h"
#include "cloth/LinkRuns.h"

void relaxLink(float *p, const ClothLink &link) {
    float *a = p + link.first;
    float *b = p + link.second;
    const float wa = a[3];
    const float wb = b[3];
    // Two pinned ends move nowhere, and would divide by zero.
    if (wa == 0.0f && wb == 0.0f) return;
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    const float len = sqrtf(dx * dx + dy * dy + dz * dz);
    // Coinciding ends give no direction to correct along; the link waits for the next pass.
    if (len == 0.0f) return;
    const float k = (len - link.restLength) / ((wa + wb) * len);
    if (wa != 0.0f) {
        const float t = wa * k;
        a[0] = a[0] - dx * t, a[1] = a[1] - dy * t, a[2] = a[2] - dz * t;
    }
    if (wb != 0.0f) {
        const float t = wb * k;
        b[0] = b[0] + dx * t, b[1] = b[1] + dy * t, b[2] = b[2] + dz * t;
    }
}

namespace {
#if defined(__SSE2__)
// Four ends of four links, one coordinate per register, lane i for link i.
struct Ends {
    __m128 x, y, z, w;
};

[[gnu::always_inline]] inline Ends loadEnds(const float *n0, const float *n1, const float *n2,
                                            const float *n3) {
    Ends e{_mm_loadu_ps(n0), _mm_loadu_ps(n1), _mm_loadu_ps(n2), _mm_loadu_ps(n3)};
    _MM_TRANSPOSE4_PS(e.x, e.y, e.z, e.w);
    return e;
}

// Each record is written as two halves, which takes half the shuffles of a transpose back; the
// weights are written back unchanged.
[[gnu::always_inline]] inline void storeEnds(const Ends &e, float *n0, float *n1, float *n2,
                                             float *n3) {
    const __m128 xy01 = _mm_unpacklo_ps(e.x, e.y), xy23 = _mm_unpackhi_ps(e.x, e.y);
    const __m128 zw01 = _mm_unpacklo_ps(e.z, e.w), zw23 = _mm_unpackhi_ps(e.z, e.w);
    _mm_storel_pi(reinterpret_cast<__m64 *>(n0), xy01);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(n1), xy01);
    _mm_storel_pi(reinterpret_cast<__m64 *>(n2), xy23);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(n3), xy23);
    _mm_storel_pi(reinterpret_cast<__m64 *>(n0 + 2), zw01);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(n1 + 2), zw01);
    _mm_storel_pi(reinterpret_cast<__m64 *>(n2 + 2), zw23);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(n3 + 2), zw23);
}

// relaxLink on four links at once: the same operations in the same order, and an end that the
// one-by-one form leaves alone keeps its bits. Such an end gets x - (+0), which is x for every
// x, -0 included; b's correction is subtracted negated, which IEEE defines as the same sum.
[[gnu::always_inline]] inline void relaxFour(Ends &a, Ends &b, __m128 rest) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 dx = _mm_sub_ps(a.x, b.x);
    const __m128 dy = _mm_sub_ps(a.y, b.y);
    const __m128 dz = _mm_sub_ps(a.z, b.z);
    const __m128 len = _mm_sqrt_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
    const __m128 k = _mm_div_ps(_mm_sub_ps(len, rest), _mm_mul_ps(_mm_add_ps(a.w, b.w), len));
    // A pinned end stays, and a link with both ends pinned moves nothing; a zero length leaves
    // both ends alone.
    const __m128 live = _mm_cmpneq_ps(len, zero);
    const __m128 moveA = _mm_and_ps(live, _mm_cmpneq_ps(a.w, zero));
    const __m128 moveB = _mm_and_ps(live, _mm_cmpneq_ps(b.w, zero));
    const __m128 ta = _mm_mul_ps(a.w, k);
    const __m128 tb = _mm_xor_ps(_mm_mul_ps(b.w, k), _mm_set1_ps(-0.0f));
    a.x = _mm_sub_ps(a.x, _mm_and_ps(moveA, _mm_mul_ps(dx, ta)));
    a.y = _mm_sub_ps(a.y, _mm_and_ps(moveA, _mm_mul_ps(dy, ta)));
    a.z = _mm_sub_ps(a.z, _mm_and_ps(moveA, _mm_mul_ps(dz, ta)));
    b.x = _mm_sub_ps(b.x, _mm_and_ps(moveB, _mm_mul_ps(dx, tb)));
    b.y = _mm_sub_ps(b.y, _mm_and_ps(moveB, _mm_mul_ps(dy, tb)));
    b.z = _mm_sub_ps(b.z, _mm_and_ps(moveB, _mm_mul_ps(dz, tb)));
}

// Links q0 .. q3 of a disjoint run whose first link runs from f to s. A run whose length is not
// a multiple of four repeats its last link in the spare lanes: both lanes compute the same
// values from the same loads and store the same bits.
[[gnu::always_inline]] inline void relaxDisjointGroup(float *f, float *s, const ClothLink *l,
                                                      int32_t q0, int32_t q1, int32_t q2,
                                                      int32_t q3) {
    Ends a = loadEnds(f + 4 * q0, f + 4 * q1, f + 4 * q2, f + 4 * q3);
    Ends b = loadEnds(s + 4 * q0, s + 4 * q1, s + 4 * q2, s + 4 * q3);
    relaxFour(a, b,
              _mm_setr_ps(l[q0].restLength, l[q1].restLength, l[q2].restLength, l[q3].restLength));
    storeEnds(a, f + 4 * q0, f + 4 * q1, f + 4 * q2, f + 4 * q3);
    storeEnds(b, s + 4 * q0, s + 4 * q1, s + 4 * q2, s + 4 * q3);
}

// Four chains stepped together, lane r on the chain that starts at node `start[r]` with link
// `chain[r]`, each next node `nodeStep` floats on and each next link `linkStep` links on. The
// second end of step m is the first of step m + 1, so it stays in registers and each node is
// loaded and stored once. Spare lanes repeat a chain.
void relaxFourChains(float *const start[4], const ClothLink *const chain[4], int32_t length,
                     int32_t nodeStep, int32_t linkStep) {
    Ends a = loadEnds(start[0], start[1], start[2], start[3]);
    for (int32_t m = 0; m < length; ++m) {
        const int32_t at = m * nodeStep, next = at + nodeStep, link = m * linkStep;
        Ends b = loadEnds(start[0] + next, start[1] + next, start[2] + next, start[3] + next);
        relaxFour(a, b,
                  _mm_setr_ps(chain[0][link].restLength, chain[1][link].restLength,
                              chain[2][link].restLength, chain[3][link].restLength));
        storeEnds(a, start[0] + at, start[1] + at, start[2] + at, start[3] + at);
        a = b;
    }
    const int32_t last = length * nodeStep;
    storeEnds(a, start[0] + last, start[1] + last, start[2] + last, start[3] + last);
}

// `chains` chains of `length` links, chain c from link c * chainStep on.
void relaxChainsInFours(float *p, const ClothLink *l, int32_t chains, int32_t chainStep,
                        int32_t length, int32_t nodeStep, int32_t linkStep) {
    for (int32_t c = 0; c < chains; c += 4) {
        float *start[4];
        const ClothLink *chain[4];
        for (int32_t r = 0; r < 4; ++r) {
            const int32_t lane = c + r < chains ? c + r : chains - 1;
            chain[r] = l + lane * chainStep;
            start[r] = p + chain[r][0].first;
        }
        relaxFourChains(start, chain, length, nodeStep, linkStep);
    }
}

// A disjoint run whose seconds lie k whole nodes after its firsts is k chains: link m + k starts
// where link m ends, and links whose indices differ otherwise share no node. With every chain
// as long (the vertical links of a sheet), they go as chains.
void relaxDisjoint(float *p, const ClothLink *l, int32_t count) {
    const int64_t apart = static_cast<int64_t>(l[0].second) - l[0].first;
    const int32_t k = static_cast<int32_t>(apart / 4);
    if (apart % 4 == 0 && k >= 4 && count % k == 0 && count / k >= 2) {
        relaxChainsInFours(p, l, k, 1, count / k, 4 * k, k);
        return;
    }
    float *f = p + l[0].first, *s = p + l[0].second;
    int32_t m = 0;
    for (; m + 4 <= count; m += 4) relaxDisjointGroup(f, s, l, m, m + 1, m + 2, m + 3);
    if (m == count) return;
    const int32_t last = count - 1;
    relaxDisjointGroup(f, s, l, m, m + 1 < last ? m + 1 : last, m + 2 < last ? m + 2 : last, last);
}
#endif

void relaxRun(float *p, const ClothLink *links, const LinkRun &run) {
    const ClothLink *l = links + run.first;
#if defined(__SSE2__)
    if (run.kind == LinkRunDisjoint) {
        relaxDisjoint(p, l, run.count);
        return;
    }
    if (run.kind == LinkRunChains) {
        relaxChainsInFours(p, l, run.count, run.length, run.length, 4, 1);
        return;
    }
#endif
    const int32_t size = linkRunSize(run);
    for (int32_t k = 0; k < size; ++k) relaxLink(p, l[k]);
}

// The runs of a table from its start, as many as fit; a larger table relaxes the links beyond
// them by finding their runs again on every pass. Each call keeps a plan of its own, so that two
// threads can relax tables that share no node.
constexpr int32_t planCapacity = 2048;
struct LinkPlan {
    LinkRun runs[planCapacity];
    int32_t runCount;
    int32_t links;  // links the runs cover
};

void makePlan(LinkPlan &plan, const ClothLink *links, int32_t count) {
    plan.runCount = 0;
    plan.links = 0;
    while (plan.links < count && plan.runCount < planCapacity) {
        plan.runs[plan.runCount] = linkRunAt(links, plan.links, count);
        plan.links += linkRunSize(plan.runs[plan.runCount++]);
    }
}
}  // namespace

void relaxLinks() {
    relaxLinkPasses(1);
}

void relaxLinkPasses(int32_t passes) {
    relaxTablePasses(&cloth.current->x, cloth.links, cloth.linkCount, passes);
}

void relaxTablePasses(float *p, const ClothLink *links, int32_t count, int32_t passes) {
    LinkPlan plan;
    makePlan(plan, links, count);
    for (int32_t pass = 0; pass < passes; ++pass) {
        for (int32_t r = 0; r < plan.runCount; ++r) relaxRun(p, links, plan.runs[r]);
        for (int32_t l = plan.links; l < count;) {
            const LinkRun run = linkRunAt(links, l, count);
            relaxRun(p, links, run);
            l += linkRunSize(run);
        }
    }
}
