// One pass of link relaxation: each link in table order is restored to its rest length, the
// correction shared between its ends in proportion to their mobility weights.
//
// The order is fixed, but links that share no node commute, so where the table holds such links
// side by side they are relaxed four at a time with the very same single-precision operations,
// giving the same bits as one by one. Two shapes of a grid's table qualify, each recognised from
// the offsets alone so that any table stays correct: four consecutive links whose first ends are
// four consecutive nodes and whose second ends are four other consecutive nodes (the vertical
// and diagonal links of a row), and four chains of equal length along disjoint runs of nodes
// (the horizontal links of four rows), stepped together. Anything else goes one link at a time.
#include <math.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cloth/Cloth.h"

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
// Links l .. l + count - 1 step along consecutive nodes, each from one node to the next.
bool isChain(const ClothLink *links, int32_t count) {
    const int32_t start = links[0].first;
    for (int32_t m = 0; m < count; ++m) {
        if (links[m].first != start + 4 * m || links[m].second != start + 4 * m + 4) return false;
    }
    return true;
}

// How many links from the first form one chain, at most `limit`.
int32_t chainLength(const ClothLink *links, int32_t limit) {
    int32_t m = 0;
    while (m < limit && links[m].second == links[m].first + 4 &&
           (m == 0 || links[m].first == links[m - 1].second)) {
        ++m;
    }
    return m;
}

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

[[gnu::always_inline]] inline void storeEnds(Ends e, float *n0, float *n1, float *n2, float *n3) {
    _MM_TRANSPOSE4_PS(e.x, e.y, e.z, e.w);
    _mm_storeu_ps(n0, e.x);
    _mm_storeu_ps(n1, e.y);
    _mm_storeu_ps(n2, e.z);
    _mm_storeu_ps(n3, e.w);
}

[[gnu::always_inline]] inline __m128 blend(__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// relaxLink on four links at once: the same operations in the same order, and an end that the
// one-by-one form leaves alone keeps its bits.
[[gnu::always_inline]] inline void relaxFour(Ends &a, Ends &b, __m128 rest) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 dx = _mm_sub_ps(a.x, b.x);
    const __m128 dy = _mm_sub_ps(a.y, b.y);
    const __m128 dz = _mm_sub_ps(a.z, b.z);
    const __m128 len = _mm_sqrt_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
    const __m128 k = _mm_div_ps(_mm_sub_ps(len, rest), _mm_mul_ps(_mm_add_ps(a.w, b.w), len));
    // A link with both ends pinned has a zero weight sum and is skipped like a zero length.
    const __m128 live = _mm_and_ps(_mm_cmpneq_ps(len, zero),
                                   _mm_or_ps(_mm_cmpneq_ps(a.w, zero), _mm_cmpneq_ps(b.w, zero)));
    const __m128 moveA = _mm_and_ps(live, _mm_cmpneq_ps(a.w, zero));
    const __m128 moveB = _mm_and_ps(live, _mm_cmpneq_ps(b.w, zero));
    const __m128 ta = _mm_mul_ps(a.w, k);
    const __m128 tb = _mm_mul_ps(b.w, k);
    a.x = blend(moveA, _mm_sub_ps(a.x, _mm_mul_ps(dx, ta)), a.x);
    a.y = blend(moveA, _mm_sub_ps(a.y, _mm_mul_ps(dy, ta)), a.y);
    a.z = blend(moveA, _mm_sub_ps(a.z, _mm_mul_ps(dz, ta)), a.z);
    b.x = blend(moveB, _mm_add_ps(b.x, _mm_mul_ps(dx, tb)), b.x);
    b.y = blend(moveB, _mm_add_ps(b.y, _mm_mul_ps(dy, tb)), b.y);
    b.z = blend(moveB, _mm_add_ps(b.z, _mm_mul_ps(dz, tb)), b.z);
}

// Four links whose eight ends are distinct: firsts on four consecutive nodes, seconds on four
// other consecutive nodes.
bool isDisjointRow(const ClothLink *links) {
    const int32_t f = links[0].first, s = links[0].second;
    if (s - f < 16 && f - s < 16) return false;
    for (int32_t m = 1; m < 4; ++m) {
        if (links[m].first != f + 4 * m || links[m].second != s + 4 * m) return false;
    }
    return true;
}

void relaxDisjointRow(float *p, const ClothLink *links) {
    float *f = p + links[0].first, *s = p + links[0].second;
    Ends a = loadEnds(f, f + 4, f + 8, f + 12);
    Ends b = loadEnds(s, s + 4, s + 8, s + 12);
    relaxFour(a, b,
              _mm_setr_ps(links[0].restLength, links[1].restLength, links[2].restLength,
                          links[3].restLength));
    storeEnds(a, f, f + 4, f + 8, f + 12);
    storeEnds(b, s, s + 4, s + 8, s + 12);
}

// Chains r = 1..3 of `length` links follow chain 0 in the table and lie on runs of nodes that
// start after the previous chain's last node.
bool isFourChains(const ClothLink *links, int32_t length) {
    for (int32_t r = 1; r < 4; ++r) {
        const ClothLink *chain = links + r * length;
        if (chain[0].first < links[(r - 1) * length].first + 4 * length + 4) return false;
        if (!isChain(chain, length)) return false;
    }
    return true;
}

// Step m of all four chains together; the second end of step m is the first of step m + 1, so
// it stays in registers and each node is loaded and stored once.
void relaxFourChains(float *p, const ClothLink *links, int32_t length) {
    float *start[4];
    for (int32_t r = 0; r < 4; ++r) start[r] = p + links[r * length].first;
    Ends a = loadEnds(start[0], start[1], start[2], start[3]);
    for (int32_t m = 0; m < length; ++m) {
        float *n[4];
        for (int32_t r = 0; r < 4; ++r) n[r] = start[r] + 4 * m;
        Ends b = loadEnds(n[0] + 4, n[1] + 4, n[2] + 4, n[3] + 4);
        relaxFour(a, b,
                  _mm_setr_ps(links[m].restLength, links[length + m].restLength,
                              links[2 * length + m].restLength, links[3 * length + m].restLength));
        storeEnds(a, n[0], n[1], n[2], n[3]);
        a = b;
    }
    const int32_t last = 4 * length;
    storeEnds(a, start[0] + last, start[1] + last, start[2] + last, start[3] + last);
}
#endif
}  // namespace

void relaxLinks() {
    float *p = &cloth.current->x;
    const ClothLink *links = cloth.links;
    const int32_t count = cloth.linkCount;
    int32_t l = 0;
    while (l < count) {
#if defined(__SSE2__)
        if (l + 4 <= count && isDisjointRow(links + l)) {
            relaxDisjointRow(p, links + l);
            l += 4;
            continue;
        }
#endif
        const int32_t length = chainLength(links + l, count - l);
        if (length < 2) {
            relaxLink(p, links[l]);
            ++l;
            continue;
        }
#if defined(__SSE2__)
        if (l + 4 * length <= count && isFourChains(links + l, length)) {
            relaxFourChains(p, links + l, length);
            l += 4 * length;
            continue;
        }
#endif
        // A chain alone is relaxed in order; taking it whole keeps the search linear.
        for (const int32_t end = l + length; l < end; ++l) relaxLink(p, links[l]);
    }
}
