// The line pass of "Line" and "Wire": lit segments, antialiased by their distance in high quality.
#include <algorithm>
#include <cmath>

#include "RowWriter.h"
#include "TilePasses.h"

namespace vexel3d {
// Works in two stages: the segments of the bin compete for the tile's pixels, and the scratch
// buffers keep the highest coverage with its colour; then each pixel of the tile is written once.
// Coverage of overlapping segments is therefore not added up.
void linePass(const Frame &f, const Rect &tile, std::span<const uint32_t> bin, TileScratch &s) {
    s.coverage.assign(size_t(kPixels), 0.0f);
    s.colour.assign(size_t(kPixels) * 3, 0.0f);
    float *coverage = s.coverage.data();
    const F4 zero(0.0f), one(1.0f);
    // Antialiased coverage drops by 1 per pixel of distance and is 0.5 at exactly lineHalfWidth
    // from the line. Aliased lines take samples nearer than half a pixel, whatever the width.
    const F4 reach(f.antialias ? f.lineHalfWidth + 0.5f : 0.5f);
    const F4 nudge(f.antialias ? 0.0f : 1.0f / 1024);
    for (uint32_t id : bin) {
        const Segment &seg = f.segments[id];
        float dx = seg.bx - seg.ax, dy = seg.by - seg.ay, len2 = dx * dx + dy * dy;
        // A segment of zero length gets inv 0, which holds t at 0 and draws a dot in colour ca
        // instead of dividing by zero.
        const F4 ax(seg.ax), ay(seg.ay), vx(dx), vy(dy), inv(len2 > 0 ? 1.0f / len2 : 0.0f);
        forBlocks(false, tile, clip(tile, seg.x0, seg.y0, seg.x1, seg.y1), FullRows{},
                  [&](F4 x, F4 y, int first, int px, int) {
                      // Aliased lines nudge the sample off the pixel centre, so that a line on
                      // a pixel boundary is drawn on one side of it rather than on neither.
                      F4 rx = x - ax + nudge, ry = y - ay + nudge;
                      F4 t = min(max((rx * vx + ry * vy) * inv, zero), one);
                      F4 qx = rx - t * vx, qy = ry - t * vy;
                      F4 d = sqrt(qx * qx + qy * qy);
                      F4 cov = f.antialias ? min(max(reach - d, zero), one)
                                           : select(reach > d, one, zero);
                      F4 old = F4::load(coverage + first);
                      // Strictly greater: on equal coverage the earlier segment in the bin stays,
                      // and zero coverage stores nothing.
                      int better = moveMask(cov > old);
                      if (!better) return;
                      float c[4], tt[4];
                      cov.store(c);
                      t.store(tt);
                      for (int k = 0; k < 4; ++k) {
                          // A block of four can reach past the tile's right edge; those lanes are
                          // dropped.
                          if (!(better & (1 << k)) || px + k >= tile.x1) continue;
                          coverage[first + k] = c[k];
                          Rgb col = lerp(seg.ca, seg.cb, tt[k]);
                          float *out = s.colour.data() + (first + k) * 3;
                          out[0] = col.r, out[1] = col.g, out[2] = col.b;
                      }
                  });
    }
    for (int py = tile.y0; py < tile.y1; ++py) {
        RowWriter row(f.image, py);
        for (int px = tile.x0; px < tile.x1; ++px) {
            int pixel = (py - tile.y0) * kTileSize + px - tile.x0;
            float cov = coverage[pixel];
            if (cov <= 0) {
                row.background(px);
                continue;
            }
            const float *c = s.colour.data() + pixel * 3;
            // The colour is handed over multiplied by coverage: red 0.8 at coverage 0.25 goes in
            // as 0.2.
            row.cloth(px, Rgb{c[0], c[1], c[2]} * cov, cov);
        }
    }
}

}  // namespace vexel3d
