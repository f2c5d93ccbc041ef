// One screen tile: coverage and depth of its triangles (or the distance to its segments), then the
// resolve that shades what is visible and lays it over the background.
#include <algorithm>
#include <cmath>

#include "Frame.h"
#include "Simd.h"

namespace vexel3d {
namespace {

constexpr int kPixels = kTileSize * kTileSize;

// Four samples per pixel on a rotated grid: no two share a row or a column, so near-horizontal and
// near-vertical edges, the common ones on a hanging cloth, get four coverage levels.
const F4 kSampleX(0.375f, 0.875f, 0.125f, 0.625f);
const F4 kSampleY(0.125f, 0.375f, 0.625f, 0.875f);
// Without antialiasing a block is four neighbouring pixels of a row, sampled at their centres.
const F4 kRowX(0.5f, 1.5f, 2.5f, 3.5f);

F4 allOnes() {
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

    explicit Edges(const Triangle &t) {
        for (int k = 0; k < 3; ++k) {
            sx[k] = t.ax[k], sy[k] = t.ay[k];
            sex[k] = t.ex[k] * t.side[k], sey[k] = t.ey[k] * t.side[k];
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

// Every pixel of the rectangle.
struct FullRows {
    void span(int, int &, int &) const {}
};

Rect clip(const Rect &tile, int x0, int y0, int x1, int y1) {
    return {std::max(tile.x0, x0), std::max(tile.y0, y0), std::min(tile.x1, x1),
            std::min(tile.y1, y1)};
}

// Calls body(x, y, first sample, pixel x, pixel y) for every block of four samples of `r` that
// `rows` says may be covered.
template <class Rows, class Body>
void forBlocks(bool antialias, const Rect &tile, const Rect &r, const Rows &rows, Body &&body) {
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

// Lays runs of untouched pixels down as the background itself, the rest as cloth over it.
class RowWriter {
  public:
    RowWriter(const Image &image, int y) : image_(image), y_(y) {}
    void background(int x) {
        if (runStart_ < 0) runStart_ = x;
        runEnd_ = x + 1;
    }
    // `cloth` is red, green, blue premultiplied by the coverage, and the coverage.
    void cloth(int x, F4 cloth) {
        flush();
        float coverage = _mm_cvtss_f32(_mm_shuffle_ps(cloth.v, cloth.v, _MM_SHUFFLE(3, 3, 3, 3)));
        image_.store(x, y_, cloth + image_.loadBackground(x, y_) * F4(1 - coverage));
    }
    // A pixel wholly covered by opaque cloth: the background does not matter.
    void opaque(int x, F4 rgba) {
        flush();
        image_.store(x, y_, rgba);
    }
    // Four neighbouring pixels wholly covered by opaque cloth.
    void opaque4(int x, const Colour4 &c) {
        flush();
        F4 r = c.r, g = c.g, b = c.b, a(1.0f);
        _MM_TRANSPOSE4_PS(r.v, g.v, b.v, a.v);
        image_.store(x, y_, r);
        image_.store(x + 1, y_, g);
        image_.store(x + 2, y_, b);
        image_.store(x + 3, y_, a);
    }
    void cloth(int x, Rgb premultiplied, float coverage) {
        cloth(x, F4(premultiplied.r, premultiplied.g, premultiplied.b, coverage));
    }
    void flush() {
        if (runStart_ >= 0) image_.copyBackground(runStart_, y_, runEnd_ - runStart_);
        runStart_ = -1;
    }
    ~RowWriter() { flush(); }

  private:
    const Image &image_;
    int y_;
    int runStart_ = -1, runEnd_ = -1;
};

// Pixels [i0, i1) of a tile row, shaded and written one by one: each distinct triangle of a pixel
// is shaded once, four requests at a time.
void resolvePixels(const Frame &f, const Rect &tile, int py, const uint32_t *ids, int samples,
                   int i0, int i1, RowWriter &row) {
    constexpr int kMax = 16;
    uint32_t reqTri[kMax];
    float reqX[kMax];
    float colour[3][kMax];
    int first[5];
    int n = 0;
    for (int i = i0; i < i1; ++i) {
        first[i - i0] = n;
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
        // Edge pixels among them take the careful way; the others use their lane.
        float lanes[3][4];
        c.r.store(lanes[0]), c.g.store(lanes[1]), c.b.store(lanes[2]);
        for (int k = 0; k < 4; ++k) {
            if (whole & (1 << k))
                row.opaque(tile.x0 + i + k, F4(lanes[0][k], lanes[1][k], lanes[2][k], 1.0f));
            else
                resolvePixels(f, tile, py, ids, samples, i + k, i + k + 1, row);
        }
    }
    if (i < width) resolvePixels(f, tile, py, ids, samples, i, width, row);
}

void depthPass(const Frame &f, const Rect &tile, std::span<const uint32_t> bin, TileScratch &s) {
    const int samples = f.antialias ? 4 : 1;
    s.depth.assign(size_t(kPixels) * 4, 0.0f);
    s.ids.assign(size_t(kPixels) * 4, kNone);
    float *depth = s.depth.data();
    uint32_t *ids = s.ids.data();
    for (uint32_t id : bin) {
        const Triangle &t = f.triangles[id];
        Edges edges(t);
        forBlocks(f.antialias, tile, clip(tile, t.x0, t.y0, t.x1, t.y1), edges,
                  [&](F4 x, F4 y, int first, int, int) {
                      F4 z;
                      F4 in = edges.inside(x, y, z);
                      F4 old = F4::load(depth + first);
                      F4 win = in & (z > old);
                      if (!moveMask(win)) return;
                      select(win, z, old).store(depth + first);
                      selectStore(win, id, ids + first);
                  });
    }
    for (int py = tile.y0; py < tile.y1; ++py)
        resolveRow(f, tile, py, ids + (py - tile.y0) * kTileSize * samples, samples);
}

void blendPass(const Frame &f, const Rect &tile, std::span<const uint32_t> bin, TileScratch &s) {
    const int samples = f.antialias ? 4 : 1;
    s.colour.assign(size_t(kPixels) * 16, 0.0f);
    s.coverage.assign(size_t(kPixels), 0.0f);  // 1 once anything was blended into the pixel
    float *colour = s.colour.data();
    for (int py = tile.y0; py < tile.y1; ++py)
        for (int px = tile.x0; px < tile.x1; ++px) {
            float bg[4];
            f.image.loadBackground(px, py).store(bg);
            float *c = colour + ((py - tile.y0) * kTileSize + px - tile.x0) * samples * 4;
            for (int k = 0; k < samples; ++k) std::copy(bg, bg + 4, c + 4 * k);
        }
    // What shows through glass: the background, shifted by the normal, each channel its own way.
    auto refracted = [&](int px, int py, const Shaded &sh, float out[4]) {
        const float shift[3] = {1 - f.maps.aberration, 1, 1 + f.maps.aberration};
        for (int ch = 0; ch < 3; ++ch) {
            float d = f.maps.glassShift * shift[ch];
            float v[4];
            f.image.sampleBackground(px + 0.5f + sh.nx * d, py + 0.5f + sh.ny * d).store(v);
            out[ch] = v[ch];
            if (ch == 1) out[3] = v[3];
        }
    };
    auto blend = [&](float *c, const Shaded &sh, const float *behind) {
        float a = sh.opacity;
        const float *under = behind ? behind : c;
        c[0] = under[0] + (sh.colour.r - under[0]) * a;
        c[1] = under[1] + (sh.colour.g - under[1]) * a;
        c[2] = under[2] + (sh.colour.b - under[2]) * a;
        c[3] = under[3] + (1 - under[3]) * a;
    };
    // One pixel hit by triangle t in the samples of `mask` (bit k: sample first + k).
    auto hit = [&](const Triangle &t, int px, int py, int firstSample, int mask) {
        int pixel = (py - tile.y0) * kTileSize + px - tile.x0;
        Shaded sh = surfaceColour(f, t, px + 0.5f, py + 0.5f);
        float behind[4];
        bool glass = f.maps.glass;
        // Single refraction: every layer shows the shifted background; multiple: the first does,
        // and each nearer one shows the layers behind it.
        if (glass && (!f.multyRefract || s.coverage[size_t(pixel)] == 0))
            refracted(px, py, sh, behind);
        else
            glass = false;
        for (int k = 0; k < 4; ++k)
            if (mask & (1 << k))
                blend(colour + (firstSample + k) * 4, sh, glass ? behind : nullptr);
        s.coverage[size_t(pixel)] = 1;
    };
    for (uint32_t id : bin) {
        const Triangle &t = f.triangles[id];
        Edges edges(t);
        Rect r = clip(tile, t.x0, t.y0, t.x1, t.y1);
        forBlocks(f.antialias, tile, r, edges, [&](F4 x, F4 y, int first, int px, int py) {
            F4 z;
            int mask = moveMask(edges.inside(x, y, z));
            if (!mask) return;
            if (f.antialias) {
                hit(t, px, py, first, mask);
                return;
            }
            for (int k = 0; k < 4; ++k)
                if ((mask & (1 << k)) && px + k < tile.x1) hit(t, px + k, py, first + k, 1);
        });
    }
    const float share = 1.0f / float(samples);
    for (int py = tile.y0; py < tile.y1; ++py) {
        RowWriter row(f.image, py);
        for (int px = tile.x0; px < tile.x1; ++px) {
            int pixel = (py - tile.y0) * kTileSize + px - tile.x0;
            if (s.coverage[size_t(pixel)] == 0) {
                row.background(px);
                continue;
            }
            row.flush();
            F4 sum(0.0f);
            const float *c = colour + pixel * samples * 4;
            for (int k = 0; k < samples; ++k) sum = sum + F4::load(c + 4 * k);
            f.image.store(px, py, sum * F4(share));
        }
    }
}

void linePass(const Frame &f, const Rect &tile, std::span<const uint32_t> bin, TileScratch &s) {
    s.coverage.assign(size_t(kPixels), 0.0f);
    s.colour.assign(size_t(kPixels) * 3, 0.0f);
    float *coverage = s.coverage.data();
    const F4 zero(0.0f), one(1.0f);
    const F4 reach(f.antialias ? f.lineHalfWidth + 0.5f : 0.5f);
    const F4 nudge(f.antialias ? 0.0f : 1.0f / 1024);
    for (uint32_t id : bin) {
        const Segment &seg = f.segments[id];
        float dx = seg.bx - seg.ax, dy = seg.by - seg.ay, len2 = dx * dx + dy * dy;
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
                      int better = moveMask(cov > old);
                      if (!better) return;
                      float c[4], tt[4];
                      cov.store(c);
                      t.store(tt);
                      for (int k = 0; k < 4; ++k) {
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
            row.cloth(px, Rgb{c[0], c[1], c[2]} * cov, cov);
        }
    }
}

}  // namespace

void renderTile(const Frame &f, int tileIndex, TileScratch &s) {
    int tx = tileIndex % f.grid.tilesX, ty = tileIndex / f.grid.tilesX;
    Rect tile{tx * kTileSize, ty * kTileSize, std::min((tx + 1) * kTileSize, f.image.width),
              std::min((ty + 1) * kTileSize, f.image.height)};
    std::span<const uint32_t> bin = f.bins->tile(tileIndex);
    if (bin.empty()) {
        for (int y = tile.y0; y < tile.y1; ++y)
            f.image.copyBackground(tile.x0, y, tile.x1 - tile.x0);
        return;
    }
    switch (f.pass) {
        case Pass::Depth:
            depthPass(f, tile, bin, s);
            break;
        case Pass::Blend:
            blendPass(f, tile, bin, s);
            break;
        case Pass::Lines:
            linePass(f, tile, bin, s);
            break;
    }
}

}  // namespace vexel3d
