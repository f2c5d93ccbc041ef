// The depth pass and its resolve: each distinct visible triangle of a pixel shaded once.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Renderer.h"
#include "RowShader.h"
#include "RowWriter.h"
#include "TilePasses.h"

namespace vexel3d {
namespace {

// One pixel from its samples: the background where none is covered, else the colours of the
// covered samples (colourOf(k) for sample k) summed in their order, laid over the background by
// the share of the samples they cover.
template <class ColourOf>
void resolvePixel(RowWriter &row, int x, const uint32_t *pixel, int samples, ColourOf colourOf) {
    Rgb sum;
    int covered = 0;
    for (int k = 0; k < samples; ++k) {
        if (pixel[k] == kNone) continue;
        const Rgb c = colourOf(k);
        sum.r += c.r, sum.g += c.g, sum.b += c.b;
        ++covered;
    }
    if (covered == 0) {
        row.background(x);
        return;
    }
    const float share = 1.0f / float(samples);
    const F4 colour(sum.r * share, sum.g * share, sum.b * share, float(covered) * share);
    // Wholly covered, the pixel does not show the background: no need to read it.
    if (covered == samples)
        row.opaque(x, colour);
    else
        row.cloth(x, colour);
}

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
    for (int i = i0; i < i1; ++i) {
        if (whole & (1 << (i - i0))) {
            row.opaque(tile.x0 + i, wholeColour[i - i0]);
            continue;
        }
        const uint32_t *pixel = ids + i * samples;
        resolvePixel(row, tile.x0 + i, pixel, samples, [&](int k) {
            int j = first[i - i0];
            while (reqTri[j] != pixel[k]) ++j;
            return Rgb{colour[0][j], colour[1][j], colour[2][j]};
        });
    }
}

// The triangle that covers every sample of the pixel, or kNone.
uint32_t soleTriangle(const uint32_t *pixelIds, int samples) {
    const uint32_t id = pixelIds[0];
    if (samples == 4 && moveMask(U4::load(pixelIds) == U4(id)) != 0xF) return kNone;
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
        transpose(r, g, b, a);
        const F4 pixels[4] = {r, g, b, a};
        resolvePixels(f, tile, py, ids, samples, i, i + 4, row, whole, pixels);
    }
    if (i < width) resolvePixels(f, tile, py, ids, samples, i, width, row);
}

// Whether every one of `count` ids (a multiple of four) is `id`.
bool allAre(const uint32_t *ids, int count, uint32_t id) {
    const U4 want(id);
    F4 same = U4::load(ids) == want;
    for (int k = 4; k < count; k += 4) same = same & (U4::load(ids + k) == want);
    return moveMask(same) == 0xF;
}

// The distinct triangles of a tile row and the blocks of four pixels from the first to the last
// that each touches.
class RowTriangles {
  public:
    static constexpr int kMost = 64;
    // False when the row holds more than kMost.
    bool note(uint32_t id, int block) {
        if (recent_ >= count || id_[recent_] != id) {
            recent_ = find(id);
            if (recent_ == count) {
                if (count == kMost) return false;
                // A new group of four starts as kNone, which no triangle's id matches in find.
                if (count % 4 == 0) U4(kNone).storeAligned(id_ + count);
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
    // Where id is among the first `count`, else count; four at a time (see note).
    int find(uint32_t id) const {
        const U4 want(id);
        for (int d = 0; d < count; d += 4) {
            const int hit = moveMask(U4::loadAligned(id_ + d) == want);
            if (hit) return d + __builtin_ctz(unsigned(hit));
        }
        return count;
    }

    alignas(16) uint32_t id_[kMost];
    int first_[kMost], last_[kMost];
    int recent_ = 0;
};

F4 sameId(const uint32_t *ids, uint32_t id) {
    return U4::load(ids) == U4(id);
}

// Bit k for each of the `count` ids (4 or 16) that is `id`.
[[gnu::always_inline]] inline int sameIds(const uint32_t *ids, int count, uint32_t id) {
    int bits = moveMask(sameId(ids, id));
    if (count == 16)
        bits |= moveMask(sameId(ids + 4, id)) << 4 | moveMask(sameId(ids + 8, id)) << 8 |
                moveMask(sameId(ids + 12, id)) << 12;
    return bits;
}

// resolvePixel for four samples whose colours lie by channel at red, green and blue, in the same
// order of additions: a sample of no triangle adds an exact zero.
void resolvePixel4(RowWriter &row, int x, const uint32_t *pixel, const float *red,
                   const float *green, const float *blue) {
    const F4 covered = ~sameId(pixel, kNone);
    const int mask = moveMask(covered);
    if (mask == 0) {
        row.background(x);
        return;
    }
    F4 s0 = F4::load(red) & covered, s1 = F4::load(green) & covered;
    F4 s2 = F4::load(blue) & covered, s3(0.0f);
    transpose(s0, s1, s2, s3);  // now sample by sample
    const float share = 1.0f / 4.0f;
    const F4 sum = (s0 + s1 + s2 + s3) * F4(share);
    // Counted by hand: without a popcount instruction in the baseline the builtin is a call.
    const int count = (mask & 1) + (mask >> 1 & 1) + (mask >> 2 & 1) + (mask >> 3 & 1);
    const F4 alpha(float(count) * share);
    const F4 colour = select(F4(0.0f, 0.0f, 0.0f, bitsOn()), alpha, sum);
    if (mask == 0xF)
        row.opaque(x, colour);
    else
        row.cloth(x, colour);
}

// One tile row through the row shader. Each distinct triangle of the row shades, in one run, the
// blocks of four pixels from the first to the last that it touches; every sample takes the lane of
// its pixel from its own triangle, and a pixel of several triangles resolves as in resolvePixels.
// False, with nothing written, when the row holds too many triangles.
bool resolveRowByRuns(const Frame &f, const RowShader &shader, const Rect &tile, int py,
                      const uint32_t *ids, int samples) {
    const int blocks = (tile.x1 - tile.x0) / 4, pixels = 4 * blocks, perBlock = 4 * samples;
    // Per block: the triangle of all its samples, the common case, or kNone.
    uint32_t blockId[kTileSize / 4];
    // Colours by channel and sample; a block of one triangle keeps its four pixels' first.
    alignas(16) float colour[3][kTileSize * 4];
    RowTriangles row;
    for (int b = 0; b < blocks; ++b) {
        const uint32_t *block = ids + b * perBlock;
        blockId[b] = block[0] != kNone && allAre(block, perBlock, block[0]) ? block[0] : kNone;
        if (blockId[b] != kNone) {
            if (!row.note(block[0], b)) return false;
            continue;
        }
        // Samples of no triangle add nothing to their pixel's sum. Stores of fixed count: a
        // loop of them becomes a string instruction that costs more than it does.
        for (int ch = 0; ch < 3; ++ch) {
            float *c = &colour[ch][b * perBlock];
            F4(0.0f).store(c);
            if (samples == 4) F4(0.0f).store(c + 4), F4(0.0f).store(c + 8), F4(0.0f).store(c + 12);
        }
        // Each distinct triangle of the block once, in the order of its first sample: the
        // samples of the first one not yet noted are all taken at once.
        for (int left = ~sameIds(block, perBlock, kNone) & ((1 << perBlock) - 1); left;) {
            const uint32_t id = block[__builtin_ctz(unsigned(left))];
            if (!row.note(id, b)) return false;
            left &= ~sameIds(block, perBlock, id);
        }
    }
    for (int d = 0; d < row.count; ++d) {
        Colour4 shaded[kTileSize / 4];
        const uint32_t id = row.id(d);
        const int b0 = row.first(d);
        shader.shade(f.triangles[id], tile.x0 + 4 * b0, py, row.blocks(d), shaded);
        for (int b = b0; b < b0 + row.blocks(d); ++b) {
            const F4 c[3] = {shaded[b - b0].r, shaded[b - b0].g, shaded[b - b0].b};
            const int at = b * perBlock;
            if (blockId[b] == id) {
                for (int ch = 0; ch < 3; ++ch) c[ch].store(&colour[ch][at]);
            } else if (blockId[b] == kNone && samples == 1) {
                const F4 mine = sameId(ids + at, id);
                for (int ch = 0; ch < 3; ++ch)
                    select(mine, c[ch], F4::load(&colour[ch][at])).store(&colour[ch][at]);
            } else if (blockId[b] == kNone) {
                alignas(16) float lanes[3][4];
                for (int ch = 0; ch < 3; ++ch) c[ch].store(lanes[ch]);
                for (int i = 0; i < 4; ++i) {
                    const F4 mine = sameId(ids + at + 4 * i, id);
                    if (!moveMask(mine)) continue;
                    for (int ch = 0; ch < 3; ++ch) {
                        float *p = &colour[ch][at + 4 * i];
                        select(mine, F4(lanes[ch][i]), F4::load(p)).store(p);
                    }
                }
            }
        }
    }
    RowWriter out(f.image, py);
    for (int b = 0; b < blocks; ++b) {
        const int at = b * perBlock, x = tile.x0 + 4 * b;
        const uint32_t *block = ids + at;
        const bool covered1 = samples == 1 && block[0] != kNone && block[1] != kNone &&
                              block[2] != kNone && block[3] != kNone;
        if (blockId[b] != kNone || covered1) {
            out.opaque4(
                x, {F4::load(&colour[0][at]), F4::load(&colour[1][at]), F4::load(&colour[2][at])});
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            const uint32_t *pixel = block + i * samples;
            const int first = at + i * samples;
            if (soleTriangle(pixel, samples) != kNone) {
                out.opaque(x + i, F4(colour[0][first], colour[1][first], colour[2][first], 1.0f));
                continue;
            }
            if (samples == 4) {
                resolvePixel4(out, x + i, pixel, &colour[0][first], &colour[1][first],
                              &colour[2][first]);
                continue;
            }
            resolvePixel(out, x + i, pixel, samples, [&](int k) {
                return Rgb{colour[0][first + k], colour[1][first + k], colour[2][first + k]};
            });
        }
    }
    if (pixels < tile.x1 - tile.x0)
        resolvePixels(f, tile, py, ids, samples, pixels, tile.x1 - tile.x0, out);
    return true;
}

// Twice the area below which a triangle holds no whole pixel: one that holds a unit square has at
// least twice its area, so under 1.75 pixels (margin far beyond rounding) no pixel is in the inner
// span, and every sample takes the edge test.
constexpr float kNoInnerPixelArea2 = 3.5f;
std::atomic<bool> smallPath{true};

// testDepth for a small triangle (see kNoInnerPixelArea2) with four samples a pixel: every pixel of
// its rectangle takes the edge test, value for value as EdgeRow computes it. The spans of the
// general way only leave out pixels that the edges exclude anyway.
void testSmallDepth(const Rect &tile, const Rect &r, const Triangle &t, uint32_t id, float *depth,
                    uint32_t *ids) {
    F4 ax[3], ex[3], ey[3], tie[3], scale[3];
    float ay[3];
    for (int k = 0; k < 3; ++k) {
        ax[k] = F4(t.ax[k]);
        ay[k] = t.ay[k];
        ex[k] = F4(t.ex[k] * t.side[k]);
        ey[k] = F4(t.ey[k] * t.side[k]);
        tie[k] = t.side[k] > 0 ? allOnes() : F4(0.0f);
        scale[k] = F4(t.scale[k]);
    }
    const F4 invArea(t.invArea), zero(0.0f);
    for (int py = r.y0; py < r.y1; ++py) {
        const F4 y = F4(float(py)) + kSampleY;
        F4 yTerm[3];
        for (int k = 0; k < 3; ++k) yTerm[k] = (y - F4(ay[k])) * ex[k];
        const int rowStart = (py - tile.y0) * kTileSize;
        F4 x = F4(float(r.x0)) + kSampleX;
        for (int px = r.x0; px < r.x1; ++px, x = x + F4(1.0f)) {
            F4 mask = allOnes(), acc = zero;
            for (int k = 0; k < 3; ++k) {
                const F4 v = (x - ax[k]) * ey[k] - yTerm[k];
                mask = mask & ((v > zero) | ((v == zero) & tie[k]));
                acc = acc + v * scale[k];
            }
            if (!moveMask(mask)) continue;
            const int first = (rowStart + px - tile.x0) * 4;
            const F4 z = acc * invArea, old = F4::load(depth + first);
            const F4 win = mask & (z > old);
            if (!moveMask(win)) continue;
            select(win, z, old).store(depth + first);
            selectStore(win, id, ids + first);
        }
    }
}

// The depth test of one triangle over the tile: the samples it covers nearer than what they hold
// take its nearness and `id`.
void testDepth(const Frame &f, const Rect &tile, const Triangle &t, uint32_t id, float *depth,
               uint32_t *ids) {
    const Rect r = clip(tile, t.x0, t.y0, t.x1, t.y1);
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
    // A long sliver may hold little area over many pixels: only small rectangles go whole.
    constexpr int kSmallPixels = 16;
    if (smallPath.load(std::memory_order_relaxed) && f.antialias &&
        t.invArea * kNoInnerPixelArea2 > 1.0f && (r.x1 - r.x0) * (r.y1 - r.y0) <= kSmallPixels) {
        testSmallDepth(tile, r, t, id, depth, ids);
        return;
    }
    const Edges edges(t);
    const F4 da(t.plane[kDepth][0]), db(t.plane[kDepth][1]), dc(t.plane[kDepth][2]);
    const F4 ox(t.ox), oy(t.oy);
    forRowSpans(edges, r, tile, [&](int py, int x0, int x1, int inner0, int inner1) {
        const F4 y = f.antialias ? F4(float(py)) + kSampleY : F4(float(py) + 0.5f);
        const EdgeRow row(edges, y);
        const F4 dbdy = db * (y - oy);
        // Blocks wholly within the inner span need the depth test alone.
        auto test = [&](F4 x, int first, bool inner) {
            const F4 old = F4::load(depth + first);
            F4 z, win;
            if (inner) {
                z = da * (x - ox) + dbdy + dc;
                win = z > old;
            } else {
                const F4 in = row.inside(x, z);  // sets z first
                win = in & (z > old);
            }
            if (!moveMask(win)) return;
            select(win, z, old).store(depth + first);
            selectStore(win, id, ids + first);
        };
        const int rowStart = (py - tile.y0) * kTileSize;
        // Sample positions step by whole pixels, exactly: they are small multiples of 1/8.
        if (f.antialias) {
            F4 x = F4(float(x0)) + kSampleX;
            for (int px = x0; px < x1; ++px, x = x + F4(1.0f))
                test(x, (rowStart + px - tile.x0) * 4, px >= inner0 && px < inner1);
        } else {
            const int b0 = (x0 - tile.x0) / 4, last = (x1 - 1 - tile.x0) / 4;
            F4 x = F4(float(tile.x0 + 4 * b0)) + kRowX;
            for (int b = b0; b <= last; ++b, x = x + F4(4.0f)) {
                const int px = tile.x0 + 4 * b;
                test(x, rowStart + 4 * b, px >= inner0 && px + 4 <= inner1);
            }
        }
    });
}

// The tile's depth and ids, cleared: every sample at the farthest depth and of no triangle.
void clearDepth(const Frame &f, TileScratch &s) {
    const size_t count = size_t(kPixels * (f.antialias ? 4 : 1));
    s.depth.resize(count);
    s.ids.resize(count);
    // Bytes all zero are depth 0, the farthest; all ones are kNone.
    std::memset(s.depth.data(), 0, count * sizeof(float));
    std::memset(s.ids.data(), 0xFF, count * sizeof(uint32_t));
}

// Every row of the tile from the ids of its samples, into the frame's image.
void resolveTile(const Frame &f, const Rect &tile, const uint32_t *ids) {
    const int samples = f.antialias ? 4 : 1;
    const RowShader shader(f);
    for (int py = tile.y0; py < tile.y1; ++py) {
        const uint32_t *rowIds = ids + (py - tile.y0) * kTileSize * samples;
        if (!shader.usable() || !resolveRowByRuns(f, shader, tile, py, rowIds, samples))
            resolveRow(f, tile, py, rowIds, samples);
    }
}

}  // namespace

void setSmallTrianglePath(bool on) {
    smallPath.store(on, std::memory_order_relaxed);
}

void depthPass(const Frame &f, const Rect &tile, std::span<const uint32_t> bin, TileScratch &s) {
    if (forwardPassApplies(f)) {
        forwardPass(f, tile, bin, s);
        return;
    }
    // The resolve reads each triangle's shadow shares: they come in while the depth is tested.
    if (f.shadowShares)
        for (uint32_t id : bin) f.shadowShares->prefetch(id);
    clearDepth(f, s);
    for (uint32_t id : bin) testDepth(f, tile, f.triangles[id], id, s.depth.data(), s.ids.data());
    resolveTile(f, tile, s.ids.data());
}

void depthPassSettingUp(const Frame &f, const Rect &tile, std::span<const MeshTriangle> mesh,
                        std::span<const uint32_t> bin, const TriangleSetup &setup, TileScratch &s) {
    clearDepth(f, s);
    // The depth test needs only the edges and the nearness of each triangle; the ids are the
    // triangles' places in the bin until the resolve.
    Triangle t;  // only what setupCoverage sets is read
    for (size_t k = 0; k < bin.size(); ++k) {
        // The bin is in the order of the sort: corners ahead are fetched while this one draws.
        constexpr size_t kAhead = 8;
        if (k + kAhead < bin.size()) prefetchCorners(mesh[bin[k + kAhead]], setup.screen);
        if (setupCoverage(mesh[bin[k]], setup, t))
            testDepth(f, tile, t, uint32_t(k), s.depth.data(), s.ids.data());
    }
    // Only the triangles left visible are set up whole, each once, numbered as they are met.
    s.order.assign(bin.size(), kNone);
    s.visible.clear();
    for (uint32_t &id : s.ids) {
        if (id == kNone) continue;
        uint32_t &number = s.order[id];
        if (number == kNone) number = uint32_t(s.visible.size()), s.visible.push_back(bin[id]);
        id = number;
    }
    s.triangles.resize(s.visible.size());
    // Each was drawn for its edges, which setupTriangle makes the same way.
    for (size_t k = 0; k < s.visible.size(); ++k) {
        // Their view vertices, two cache lines each, are fetched a few triangles ahead.
        constexpr size_t kAhead = 4;
        if (k + kAhead < s.visible.size()) {
            const MeshTriangle &ahead = mesh[s.visible[k + kAhead]];
            for (int32_t c : {ahead.a, ahead.b, ahead.c}) {
                const char *v = reinterpret_cast<const char *>(&setup.vertices[size_t(c)]);
                __builtin_prefetch(v);
                __builtin_prefetch(v + sizeof(ViewVertex) - 1);
            }
        }
        setupTriangle(mesh[s.visible[k]], setup, s.triangles[k]);
    }
    resolveTile(tileFrame(f, s.triangles, s.shadowShares), tile, s.ids.data());
}

}  // namespace vexel3d
