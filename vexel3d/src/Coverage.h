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
    float slope[3];  // sex / sey, for the rows' inner spans; 0 for a horizontal edge

    explicit Edges(const Triangle &t) {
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
        }
        invArea = F4(t.invArea);
    }

    // Inside mask of four samples, and their depth (screen scale: larger is nearer).
    F4 inside(F4 x, F4 y, F4 &depth) const {
        F4 zero(0.0f), mask = allOnes(), acc = zero;
        for (int k = 0; k < 3; ++k) {
            F4 e = (x - ax[k]) * ey[k] - (y - ay[k]) * ex[k];
            mask = mask & ((e > zero) | ((e == zero) & tie[k]));
            acc = acc + e * scale[k];
        }
        depth = acc * invArea;
        return mask;
    }

    // Pixels of row py, within [x0, x1), that the triangle may cover: every edge bounds x on one
    // side over the row's height. A pixel of margin absorbs rounding; the sample test decides.
    void span(int py, int &x0, int &x1) const {
        float lo = float(x0), hi = float(x1);
        for (int k = 0; k < 3; ++k) {
            if (sey[k] == 0) continue;
            float slope = sex[k] / sey[k];
            float a = sx[k] + (float(py) - sy[k]) * slope;
            float b = sx[k] + (float(py + 1) - sy[k]) * slope;
            if (sey[k] > 0)
                lo = std::max(lo, std::min(a, b) - 1);
            else
                hi = std::min(hi, std::max(a, b) + 1);
        }
        if (!(lo <= hi)) {
            x1 = x0;
            return;
        }
        x0 = std::max(x0, int(std::floor(lo)));
        x1 = std::min(x1, int(std::floor(hi)) + 1);
    }
};

// Pixels [x0, x1) of row py whose every sample lies surely inside the triangle (by a hundredth of
// a pixel, far beyond rounding): they need the depth test alone.
inline void innerSpan(const Edges &e, int py, int &x0, int &x1) {
    float lo = -1e30f, hi = 1e30f;
    for (int k = 0; k < 3; ++k) {
        if (e.sey[k] == 0) {
            float top = -(float(py) - e.sy[k]) * e.sex[k],
                  bottom = -(float(py + 1) - e.sy[k]) * e.sex[k];
            if (!(std::min(top, bottom) > 0.01f * std::fabs(e.sex[k]))) lo = 1e30f;
            continue;
        }
        float a = e.sx[k] + (float(py) - e.sy[k]) * e.slope[k];
        float b = e.sx[k] + (float(py + 1) - e.sy[k]) * e.slope[k];
        if (e.sey[k] > 0)
            lo = std::max(lo, std::max(a, b) + 0.01f);
        else
            hi = std::min(hi, std::min(a, b) - 0.01f);
    }
    if (!(lo < hi) || !(hi - lo < 1e7f)) {
        x1 = x0;
        return;
    }
    // Held to the row first, x0 and x1 being whole: then the rounding fits an int and needs no
    // library call.
    lo = std::min(std::max(lo, float(x0)), float(x1) + 1);
    hi = std::max(std::min(hi, float(x1)), float(x0) - 1);
    int up = int(lo), down = int(hi);
    x0 = up + (float(up) < lo);
    x1 = down - (float(down) > hi);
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
