// The depth pass and its resolve: each distinct visible triangle of a pixel shaded once.
#include <algorithm>
#include <cmath>

#include "RowWriter.h"
#include "TilePasses.h"

namespace vexel3d {
namespace {

// Pixels [i0, i1) of a tile row (four at most), written in order: each distinct triangle of a
// pixel is shaded once, four requests at a time. Pixels in `whole` (bit i - i0) are opaque and
// already shaded: wholeColour[i - i0].
void resolvePixels(const Frame &f, const Rect &tile, int py, const uint32_t *ids, int samples,
                   int i0, int i1, RowWriter &row, int whole = 0, const F4 *wholeColour = nullptr) {
    constexpr int kMax = 16;
    uint32_t reqTri[kMax];
    float reqX[kMax];
    float colour[3][kMax];
    int first[5];
    int n = 0;
    for (int i = i0; i < i1; ++i) {
        first[i - i0] = n;
        if (whole & (1 << (i - i0))) continue;
        for (int k = 0; k < samples; ++k) {
            uint32_t id = ids[i * samples + k];
            if (id == kNone) continue;
            int j = first[i - i0];
            while (j < n && reqTri[j] != id) ++j;
            if (j == n) reqTri[n] = id, reqX[n] = float(tile.x0 + i) + 0.5f, ++n;
        }
    }
    first[i1 - i0] = n;
    const F4 y(float(py) + 0.5f);
    for (int r = 0; r < n; r += 4) {
        const Triangle *t[4];
        float xs[4];
        for (int k = 0; k < 4; ++k) {
            t[k] = &f.triangles[reqTri[std::min(r + k, n - 1)]];
            xs[k] = reqX[std::min(r + k, n - 1)];
        }
        Colour4 c = surfaceColours(f, t, F4::load(xs), y).colour;
        float tmp[3][4];
        c.r.store(tmp[0]), c.g.store(tmp[1]), c.b.store(tmp[2]);
        for (int k = 0; k < 4 && r + k < n; ++k)
            for (int ch = 0; ch < 3; ++ch) colour[ch][r + k] = tmp[ch][k];
    }
    const float share = 1.0f / float(samples);
    for (int i = i0; i < i1; ++i) {
        if (whole & (1 << (i - i0))) {
            row.opaque(tile.x0 + i, wholeColour[i - i0]);
            continue;
        }
        if (first[i - i0] == first[i - i0 + 1]) {
            row.background(tile.x0 + i);
            continue;
        }
        float sum[3] = {0, 0, 0};
        int covered = 0;
        for (int k = 0; k < samples; ++k) {
            uint32_t id = ids[i * samples + k];
            if (id == kNone) continue;
            int j = first[i - i0];
            while (reqTri[j] != id) ++j;
            for (int ch = 0; ch < 3; ++ch) sum[ch] += colour[ch][j];
            ++covered;
        }
        row.cloth(tile.x0 + i,
                  F4(sum[0] * share, sum[1] * share, sum[2] * share, float(covered) * share));
    }
}

// The triangle that covers every sample of the pixel, or kNone.
uint32_t soleTriangle(const uint32_t *pixelIds, int samples) {
    uint32_t id = pixelIds[0];
    if (samples == 4) {
        __m128i all = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixelIds));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(all, _mm_set1_epi32(int(id)))) != 0xFFFF)
            return kNone;
    }
    return id;
}

// One tile row. Four neighbouring pixels that are each wholly inside one triangle, the common
// case, are shaded together and written without looking at the background.
void resolveRow(const Frame &f, const Rect &tile, int py, const uint32_t *ids, int samples) {
    RowWriter row(f.image, py);
    const int width = tile.x1 - tile.x0;
    const F4 y(float(py) + 0.5f), offsets(0.5f, 1.5f, 2.5f, 3.5f);
    int i = 0;
    for (; i + 4 <= width; i += 4) {
        uint32_t sole[4];
        int whole = 0, any = kNone;
        for (int k = 0; k < 4; ++k) {
            sole[k] = soleTriangle(ids + (i + k) * samples, samples);
            if (sole[k] != kNone) whole |= 1 << k, any = int(sole[k]);
        }
        if (whole == 0) {
            resolvePixels(f, tile, py, ids, samples, i, i + 4, row);
            continue;
        }
        const Triangle *t[4];
        for (int k = 0; k < 4; ++k) t[k] = &f.triangles[sole[k] != kNone ? sole[k] : uint32_t(any)];
        Colour4 c = surfaceColours(f, t, F4(float(tile.x0 + i)) + offsets, y).colour;
        if (whole == 0xF) {
            row.opaque4(tile.x0 + i, c);
            continue;
        }
        // Edge pixels among them take the careful way, together; the others use their lane.
        F4 r = c.r, g = c.g, b = c.b, a(1.0f);
        _MM_TRANSPOSE4_PS(r.v, g.v, b.v, a.v);
        const F4 pixels[4] = {r, g, b, a};
        resolvePixels(f, tile, py, ids, samples, i, i + 4, row, whole, pixels);
    }
    if (i < width) resolvePixels(f, tile, py, ids, samples, i, width, row);
}

}  // namespace

void depthPass(const Frame &f, const Rect &tile, std::span<const uint32_t> bin, TileScratch &s) {
    const int samples = f.antialias ? 4 : 1;
    s.depth.assign(size_t(kPixels * samples), 0.0f);
    s.ids.assign(size_t(kPixels * samples), kNone);
    float *depth = s.depth.data();
    uint32_t *ids = s.ids.data();
    for (uint32_t id : bin) {
        const Triangle &t = f.triangles[id];
        Edges edges(t);
        const F4 da(t.plane[kDepth][0]), db(t.plane[kDepth][1]), dc(t.plane[kDepth][2]);
        const F4 ox(t.ox), oy(t.oy);
        int innerRow = -1, inner0 = 0, inner1 = 0;
        forBlocks(f.antialias, tile, clip(tile, t.x0, t.y0, t.x1, t.y1), edges,
                  [&](F4 x, F4 y, int first, int px, int py) {
                      if (py != innerRow) {
                          innerRow = py, inner0 = tile.x0, inner1 = tile.x1;
                          innerSpan(edges, py, inner0, inner1);
                      }
                      F4 old = F4::load(depth + first);
                      F4 z, win;
                      if (px >= inner0 && px + (f.antialias ? 1 : 4) <= inner1) {
                          z = da * (x - ox) + db * (y - oy) + dc;
                          win = z > old;
                      } else {
                          F4 in = edges.inside(x, y, z);  // sets z first
                          win = in & (z > old);
                      }
                      if (!moveMask(win)) return;
                      select(win, z, old).store(depth + first);
                      selectStore(win, id, ids + first);
                  });
    }
    for (int py = tile.y0; py < tile.y1; ++py)
        resolveRow(f, tile, py, ids + (py - tile.y0) * kTileSize * samples, samples);
}

}  // namespace vexel3d
