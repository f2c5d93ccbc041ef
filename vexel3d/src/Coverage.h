// Coverage of screen tiles: which samples a triangle holds, block by block of four samples. Shared
// edges are evaluated bit for bit alike by both triangles (see Triangle), so every sample on one
// belongs to exactly one of them.
#pragma once

#include <algorithm>
#include <cmath>

#include "Bins.h"
#include "Geometry.h"
#include "Simd.h"

namespace vexel3d {

inline constexpr int kPixels = kTileSize * kTileSize;

// Four samples per pixel on a rotated grid: no two share a row or a column, so near-horizontal and
// near-vertical edges, the common ones on a hanging cloth, get four coverage levels.
inline const F4 kSampleX(0.375f, 0.875f, 0.125f, 0.625f);
inline const F4 kSampleY(0.125f, 0.375f, 0.625f, 0.875f);
// Without antialiasing a block is four neighbouring pixels of a row, sampled at their centres.
inline const F4 kRowX(0.5f, 1.5f, 2.5f, 3.5f);

inline F4 allOnes() {
    return F4(_mm_castsi128_ps(_mm_set1_epi32(-1)));
}

struct Rect {
    int x0, y0, x1, y1;
};

struct Edges {
    // The sign that makes an edge positive inside is folded into its direction: negation is
    // exact, so the values stay bit for bit those of the neighbour that shares the edge.
    F4 ax[3], ay[3], ex[3], ey[3], tie[3], scale[3], invArea;
    float sx[3], sy[3], sex[3], sey[3];
    float slope[3];  // sex / sey, for the rows' spans; 0 for a horizontal edge
    // The same three edges in lanes 0 to 2, for the rows' spans: lanes of edges that bound x from
    // below (left), from above (right), and of horizontal ones (flat, with their margin of a
    // hundredth of their length). Lane 3 is in none.
    F4 laneX, laneY, laneSlope, laneEx, left, right, flat, flatMargin;
    bool anyFlat = false;

    explicit Edges(const Triangle &t) {
        float kind[3][3], margin[3];
        for (int k = 0; k < 3; ++k) {
            sx[k] = t.ax[k], sy[k] = t.ay[k];
            sex[k] = t.ex[k] * t.side[k], sey[k] = t.ey[k] * t.side[k];
            slope[k] = sey[k] != 0 ? sex[k] / sey[k] : 0.0f;
            ax[k] = F4(sx[k]);
            ay[k] = F4(sy[k]);
            ex[k] = F4(sex[k]);
            ey[k] = F4(sey[k]);
            tie[k] = t.side[k] > 0 ? allOnes() : F4(0.0f);
            scale[k] = F4(t.scale[k]);
            const float on = bitsOn();
            kind[0][k] = sey[k] > 0 ? on : 0.0f;
            kind[1][k] = sey[k] < 0 ? on : 0.0f;
            kind[2][k] = sey[k] == 0 ? on : 0.0f;
            margin[k] = 0.01f * std::fabs(sex[k]);
            anyFlat = anyFlat || sey[k] == 0;
        }
        invArea = F4(t.invArea);
        laneX = F4(sx[0], sx[1], sx[2], 0.0f);
        laneY = F4(sy[0], sy[1], sy[2], 0.0f);
        laneSlope = F4(slope[0], slope[1], slope[2], 0.0f);
        laneEx = F4(sex[0], sex[1], sex[2], 0.0f);
        left = F4(kind[0][0], kind[0][1], kind[0][2], 0.0f);
        right = F4(kind[1][0], kind[1][1], kind[1][2], 0.0f);
        flat = F4(kind[2][0], kind[2][1], kind[2][2], 0.0f);
        flatMargin = F4(margin[0], margin[1], margin[2], 0.0f);
    }

    // Where each edge crosses the top and the bottom of row py, lowest and highest.
    void crossings(int py, F4 &low, F4 &high) const {
        const F4 a = laneX + (F4(float(py)) - laneY) * laneSlope;
        const F4 b = laneX + (F4(float(py + 1)) - laneY) * laneSlope;
        low = min(a, b), high = max(a, b);
    }

    // Inside mask of four samples, and their depth (screen scale: larger is nearer).
    F4 inside(F4 x, F4 y, F4 &depth) const;

    // Pixels of row py, within [x0, x1), that the triangle may cover: every edge bounds x on one
    // side over the row's height. A pixel of margin absorbs rounding; the sample test decides.
    void span(int py, int &x0, int &x1) const {
        F4 low, high;
        crossings(py, low, high);
        spanOf(low, high, x0, x1);
    }
    // The same from the row's crossings.
    void spanOf(F4 low, F4 high, int &x0, int &x1) const {
        const float lo = std::max(float(x0), largest(select(left, low - F4(1.0f), F4(-1e30f))));
        const float hi = std::min(float(x1), smallest(select(right, high + F4(1.0f), F4(1e30f))));
        if (!(lo <= hi)) {
            x1 = x0;
            return;
        }
        // Both lie within [x0, x1], pixels of a tile, never below 0: truncation is the floor.
        x0 = std::max(x0, int(lo));
        x1 = std::min(x1, int(hi) + 1);
    }
};

// The edges over one row of samples at y: the y part of each edge value is taken once per row.
struct EdgeRow {
    const Edges &e;
    F4 yTerm[3];
    EdgeRow(const Edges &edges, F4 y) : e(edges) {
        for (int k = 0; k < 3; ++k) yTerm[k] = (y - e.ay[k]) * e.ex[k];
    }
    // As Edges::inside, value for value.
    F4 inside(F4 x, F4 &depth) const {
        F4 zero(0.0f), mask = allOnes(), acc = zero;
        for (int k = 0; k < 3; ++k) {
            F4 v = (x - e.ax[k]) * e.ey[k] - yTerm[k];
            mask = mask & ((v > zero) | ((v == zero) & e.tie[k]));
            acc = acc + v * e.scale[k];
        }
        depth = acc * e.invArea;
        return mask;
    }
};

inline F4 Edges::inside(F4 x, F4 y, F4 &depth) const {
    return EdgeRow(*this, y).inside(x, depth);
}

// What the rows of the depth test walk, four rows at a time. Of row py + i of rectangle `r`: the
// pixels that the triangle may cover, [x0[i], x1[i]), as Edges::span gives them (the same products
// and sums, lane by lane), and the pixels of the tile's row whose every sample lies surely inside
// it (by a hundredth of a pixel, far beyond rounding), [inner0[i], inner1[i]), which need the depth
// test alone. Rows are in the lanes rather than edges: the edges that bound x from below and from
// above are known once per triangle, and no row needs its lanes gathered.
class RowSpans {
  public:
    explicit RowSpans(const Edges &e) : e_(e) {
        for (int k = 0; k < 3; ++k) {
            if (e.sey[k] > 0) left_[lefts_++] = k;
            if (e.sey[k] < 0) right_[rights_++] = k;
            if (e.sey[k] == 0) flat_[flats_++] = k;
        }
    }
    // False where row py + i has no pixel of the triangle.
    bool any(int i) const { return x0[i] < x1[i]; }

    // The spans of rows py to py + 3 (rows past the rectangle are taken too, and left unread).
    void take(int py, const Rect &r, const Rect &tile) {
        const F4 top = F4(float(py)) + F4(0.0f, 1.0f, 2.0f, 3.0f), bottom = top + F4(1.0f);
        const F4 one(1.0f), hundredth(0.01f);
        F4 lo(-1e30f), hi(1e30f), innerLo(-1e30f), innerHi(1e30f);
        auto crossings = [&](int k, F4 &low, F4 &high) {
            const F4 x(e_.sx[k]), y(e_.sy[k]), slope(e_.slope[k]);
            const F4 a = x + (top - y) * slope, b = x + (bottom - y) * slope;
            low = min(a, b), high = max(a, b);
        };
        for (int j = 0; j < lefts_; ++j) {
            F4 low, high;
            crossings(left_[j], low, high);
            lo = max(lo, low - one);
            innerLo = max(innerLo, high + hundredth);
        }
        for (int j = 0; j < rights_; ++j) {
            F4 low, high;
            crossings(right_[j], low, high);
            hi = min(hi, high + one);
            innerHi = min(innerHi, low - hundredth);
        }
        // A horizontal edge must keep the whole row inside by its margin.
        F4 flatOut(0.0f);
        for (int j = 0; j < flats_; ++j) {
            const int k = flat_[j];
            const F4 y(e_.sy[k]), ex(e_.sex[k]);
            const F4 margin(0.01f * std::fabs(e_.sex[k]));
            flatOut = flatOut | ~(min((y - top) * ex, (y - bottom) * ex) > margin);
        }
        // The span within the rectangle; both ends lie in it, never below 0: truncation floors.
        const F4 rx0(float(r.x0)), rx1(float(r.x1));
        lo = F4(_mm_max_ps(lo.v, rx0.v)), hi = F4(_mm_min_ps(hi.v, rx1.v));
        const __m128i none = _mm_castps_si128((~(hi > lo) & ~(hi == lo)).v);
        // lo is at least r.x0 (a NaN gives way to it); hi + 1 may pass r.x1 by one.
        const __m128i from = _mm_cvttps_epi32(lo.v), end = _mm_set1_epi32(r.x1);
        __m128i to = _mm_add_epi32(_mm_cvttps_epi32(hi.v), _mm_set1_epi32(1));
        const __m128i past = _mm_cmpgt_epi32(to, end);
        to = _mm_or_si128(_mm_and_si128(past, end), _mm_andnot_si128(past, to));
        store(x0, from);
        // An empty row ends where it starts.
        store(x1, _mm_or_si128(_mm_and_si128(none, from), _mm_andnot_si128(none, to)));
        // The inner span, held to the tile's row first so that the rounding fits an int.
        const F4 tx0(float(tile.x0)), tx1(float(tile.x1));
        const F4 noInner = flatOut | ~(innerHi > innerLo) | ~(F4(1e7f) > innerHi - innerLo);
        innerLo = min(max(innerLo, tx0), tx1 + one);
        innerHi = max(min(innerHi, tx1), tx0 - one);
        const __m128i up = _mm_cvttps_epi32(innerLo.v), down = _mm_cvttps_epi32(innerHi.v);
        // Up rounded up where it is not whole, down rounded down.
        const __m128i upper = _mm_sub_epi32(up, _mm_castps_si128((innerLo > toFloat(up)).v));
        const __m128i lower = _mm_add_epi32(down, _mm_castps_si128((toFloat(down) > innerHi).v));
        const __m128i empty = _mm_castps_si128(noInner.v), start = _mm_set1_epi32(tile.x0);
        store(inner0, _mm_or_si128(_mm_and_si128(empty, start), _mm_andnot_si128(empty, upper)));
        store(inner1, _mm_or_si128(_mm_and_si128(empty, start), _mm_andnot_si128(empty, lower)));
    }

    alignas(16) int x0[4], x1[4], inner0[4], inner1[4];

  private:
    static void store(int *to, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i *>(to), v); }
    const Edges &e_;
    int left_[3], right_[3], flat_[3];
    int lefts_ = 0, rights_ = 0, flats_ = 0;
};

// body(py, x0, x1, inner0, inner1) for each row py of rectangle `r` of `tile` where the triangle
// of `e` has pixels, with the spans RowSpans gives that row.
template <class Body>
[[gnu::always_inline]] inline void forRowSpans(const Edges &e, const Rect &r, const Rect &tile,
                                               Body &&body) {
    RowSpans spans(e);
    for (int py = r.y0; py < r.y1; ++py) {
        const int i = (py - r.y0) % 4;
        if (i == 0) spans.take(py, r, tile);
        if (spans.any(i)) body(py, spans.x0[i], spans.x1[i], spans.inner0[i], spans.inner1[i]);
    }
}

// Every pixel of the rectangle.
struct FullRows {
    void span(int, int &, int &) const {}
};

inline Rect clip(const Rect &tile, int x0, int y0, int x1, int y1) {
    return {std::max(tile.x0, x0), std::max(tile.y0, y0), std::min(tile.x1, x1),
            std::min(tile.y1, y1)};
}

// Calls body(x, y, first sample, pixel x, pixel y) for every block of four samples of `r` that
// `rows` says may be covered.
// Flattened: the body runs for every pixel and must not cost a call each time.
template <class Rows, class Body>
[[gnu::flatten]] void forBlocks(bool antialias, const Rect &tile, const Rect &r, const Rows &rows,
                                Body &&body) {
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
    for (int py = r.y0; py < r.y1; ++py) {
        int row = (py - tile.y0) * kTileSize;
        int x0 = r.x0, x1 = r.x1;
        rows.span(py, x0, x1);
        if (x0 >= x1) continue;
        if (antialias) {
            F4 y = F4(float(py)) + kSampleY;
            for (int px = x0; px < x1; ++px)
                body(F4(float(px)) + kSampleX, y, (row + px - tile.x0) * 4, px, py);
        } else {
            F4 y(float(py) + 0.5f);
            int b0 = (x0 - tile.x0) / 4, b1 = (x1 - 1 - tile.x0) / 4;
            for (int b = b0; b <= b1; ++b) {
                int px = tile.x0 + 4 * b;
                body(F4(float(px)) + kRowX, y, row + 4 * b, px, py);
            }
        }
    }
}

}  // namespace vexel3d
