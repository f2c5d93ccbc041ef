// The depth pass and its resolve: each distinct visible triangle of a pixel shaded once.
#include <algorithm>
#include <cmath>

#include "RowShader.h"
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

// Whether every one of `count` ids (a multiple of four) is `id`.
bool allAre(const uint32_t *ids, int count, uint32_t id) {
    const __m128i want = _mm_set1_epi32(int(id));
    __m128i same = _mm_set1_epi32(-1);
    for (int k = 0; k < count; k += 4)
        same = _mm_and_si128(
            same,
            _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(ids + k)), want));
    return _mm_movemask_epi8(same) == 0xFFFF;
}

// The distinct triangles of a tile row and the blocks of four pixels from the first to the last
// that each touches.
class RowTriangles {
  public:
    static constexpr int kMost = 32;
    // False when the row holds more than kMost.
    bool note(uint32_t id, int block) {
        if (recent_ >= count || id_[recent_] != id) {
            recent_ = 0;
            while (recent_ < count && id_[recent_] != id) ++recent_;
            if (recent_ == count) {
                if (count == kMost) return false;
                id_[count] = id, first_[count] = block, ++count;
            }
        }
        last_[recent_] = block;
        return true;
    }
    uint32_t id(int d) const { return id_[d]; }
    int first(int d) const { return first_[d]; }
    int blocks(int d) const { return last_[d] - first_[d] + 1; }
    int count = 0;

  private:
    uint32_t id_[kMost];
    int first_[kMost], last_[kMost];
    int recent_ = 0;
};

// One tile row through the row shader. Each distinct triangle of the row shades, in one run, the
// blocks of four pixels from the first to the last that it touches; a pixel takes the lanes of its
// own triangles. False, with nothing written, when the row holds too many triangles for that.
bool resolveRowByRuns(const Frame &f, const RowShader &shader, const Rect &tile, int py,
                      const uint32_t *ids, int samples) {
    const int blocks = (tile.x1 - tile.x0) / 4, pixels = 4 * blocks;
    // Per block: the triangle of all its samples, the common case, or kNone.
    uint32_t blockId[kTileSize / 4];
    // Per pixel of the other blocks: its distinct triangles in the order of its samples, and each
    // sample's among them (-1: none).
    uint32_t slotId[kTileSize][4];
    int8_t sampleSlot[kTileSize][4];
    int slots[kTileSize];
    bool full[kTileSize];  // every sample on one triangle
    RowTriangles row;
    for (int b = 0; b < blocks; ++b) {
        const uint32_t *block = ids + 4 * b * samples;
        if (block[0] != kNone && allAre(block, 4 * samples, block[0])) {
            blockId[b] = block[0];
            if (!row.note(block[0], b)) return false;
            continue;
        }
        blockId[b] = kNone;
        for (int i = 4 * b; i < 4 * b + 4; ++i) {
            slots[i] = 0;
            for (int k = 0; k < samples; ++k) {
                const uint32_t id = ids[i * samples + k];
                sampleSlot[i][k] = -1;
                if (id == kNone) continue;
                int s = 0;
                while (s < slots[i] && slotId[i][s] != id) ++s;
                sampleSlot[i][k] = int8_t(s);
                if (s < slots[i]) continue;
                slotId[i][slots[i]++] = id;
                if (!row.note(id, b)) return false;
            }
            full[i] = slots[i] == 1;
            for (int k = 0; k < samples; ++k) full[i] = full[i] && sampleSlot[i][k] == 0;
        }
    }
    // Colours by slot, channel and pixel: slot 0 of four neighbours loads as one Colour4.
    alignas(16) float colour[4][3][kTileSize];
    for (int d = 0; d < row.count; ++d) {
        Colour4 shaded[kTileSize / 4];
        const uint32_t id = row.id(d);
        const int b0 = row.first(d);
        shader.shade(f.triangles[id], tile.x0 + 4 * b0, py, row.blocks(d), shaded);
        for (int b = b0; b < b0 + row.blocks(d); ++b) {
            const Colour4 &c = shaded[b - b0];
            const int i = 4 * b;
            if (blockId[b] == id) {
                c.r.store(&colour[0][0][i]), c.g.store(&colour[0][1][i]),
                    c.b.store(&colour[0][2][i]);
                continue;
            }
            if (blockId[b] != kNone) continue;
            float lanes[3][4];
            c.r.store(lanes[0]), c.g.store(lanes[1]), c.b.store(lanes[2]);
            for (int k = 0; k < 4; ++k)
                for (int s = 0; s < slots[i + k]; ++s)
                    if (slotId[i + k][s] == id)
                        for (int ch = 0; ch < 3; ++ch) colour[s][ch][i + k] = lanes[ch][k];
        }
    }
    RowWriter out(f.image, py);
    const float share = 1.0f / float(samples);
    for (int b = 0; b < blocks; ++b) {
        const int i0 = 4 * b;
        if (blockId[b] != kNone || (full[i0] && full[i0 + 1] && full[i0 + 2] && full[i0 + 3])) {
            out.opaque4(tile.x0 + i0, {F4::load(&colour[0][0][i0]), F4::load(&colour[0][1][i0]),
                                       F4::load(&colour[0][2][i0])});
            continue;
        }
        for (int i = i0; i < i0 + 4; ++i) {
            if (slots[i] == 0) {
                out.background(tile.x0 + i);
                continue;
            }
            if (full[i]) {
                out.opaque(tile.x0 + i,
                           F4(colour[0][0][i], colour[0][1][i], colour[0][2][i], 1.0f));
                continue;
            }
            float sum[3] = {0, 0, 0};
            int covered = 0;
            for (int k = 0; k < samples; ++k) {
                const int s = sampleSlot[i][k];
                if (s < 0) continue;
                for (int ch = 0; ch < 3; ++ch) sum[ch] += colour[s][ch][i];
                ++covered;
            }
            out.cloth(tile.x0 + i,
                      F4(sum[0] * share, sum[1] * share, sum[2] * share, float(covered) * share));
        }
    }
    if (pixels < tile.x1 - tile.x0)
        resolvePixels(f, tile, py, ids, samples, pixels, tile.x1 - tile.x0, out);
    return true;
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
    const RowShader shader(f);
    for (int py = tile.y0; py < tile.y1; ++py) {
        const uint32_t *rowIds = ids + (py - tile.y0) * kTileSize * samples;
        if (!shader.usable() || !resolveRowByRuns(f, shader, tile, py, rowIds, samples))
            resolveRow(f, tile, py, rowIds, samples);
    }
}

}  // namespace vexel3d
