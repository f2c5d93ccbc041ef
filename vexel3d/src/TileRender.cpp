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
    F4 ax[3], ay[3], ex[3], ey[3], side[3], tie[3], scale[3], invArea;

    explicit Edges(const Triangle &t) {
        for (int k = 0; k < 3; ++k) {
            ax[k] = F4(t.ax[k]);
            ay[k] = F4(t.ay[k]);
            ex[k] = F4(t.ex[k]);
            ey[k] = F4(t.ey[k]);
            side[k] = F4(t.side[k]);
            tie[k] = t.side[k] > 0 ? allOnes() : F4(0.0f);
            scale[k] = F4(t.scale[k]);
        }
        invArea = F4(t.invArea);
    }

    // Inside mask of four samples, and their depth (screen scale: larger is nearer).
    F4 inside(F4 x, F4 y, F4 &depth) const {
        F4 zero(0.0f), mask = allOnes(), acc = zero;
        for (int k = 0; k < 3; ++k) {
            F4 e = ((x - ax[k]) * ey[k] - (y - ay[k]) * ex[k]) * side[k];
            mask = mask & ((e > zero) | ((e == zero) & tie[k]));
            acc = acc + e * scale[k];
        }
        depth = acc * invArea;
        return mask;
    }
};

Rect clip(const Rect &tile, int x0, int y0, int x1, int y1) {
    return {std::max(tile.x0, x0), std::max(tile.y0, y0), std::min(tile.x1, x1),
            std::min(tile.y1, y1)};
}

// Calls body(x, y, first sample, pixel x, pixel y) for every block of four samples of `r`.
template <class Body>
void forBlocks(bool antialias, const Rect &tile, const Rect &r, Body &&body) {
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
    for (int py = r.y0; py < r.y1; ++py) {
        int row = (py - tile.y0) * kTileSize;
        if (antialias) {
            F4 y = F4(float(py)) + kSampleY;
            for (int px = r.x0; px < r.x1; ++px)
                body(F4(float(px)) + kSampleX, y, (row + px - tile.x0) * 4, px, py);
        } else {
            F4 y(float(py) + 0.5f);
            int b0 = (r.x0 - tile.x0) / 4, b1 = (r.x1 - 1 - tile.x0) / 4;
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

// Shades every distinct triangle of each pixel of one tile row once, four at a time, and writes
// the row. The same triangle in all samples of a pixel, the common case, costs one shading.
void resolveRow(const Frame &f, const Rect &tile, int py, const uint32_t *ids, int samples) {
    constexpr int kMax = kTileSize * 4;
    uint32_t reqTri[kMax];
    float reqX[kMax];
    float colour[3][kMax];
    int first[kTileSize + 1];
    int n = 0;
    const int width = tile.x1 - tile.x0;
    for (int i = 0; i < width; ++i) {
        first[i] = n;
        for (int k = 0; k < samples; ++k) {
            uint32_t id = ids[i * samples + k];
            if (id == kNone) continue;
            int j = first[i];
            while (j < n && reqTri[j] != id) ++j;
            if (j == n) reqTri[n] = id, reqX[n] = float(tile.x0 + i) + 0.5f, ++n;
        }
    }
    first[width] = n;
    const F4 y(float(py) + 0.5f);
    for (int r = 0; r < n; r += 4) {
        const Triangle *t[4];
        for (int k = 0; k < 4; ++k) t[k] = &f.triangles[reqTri[std::min(r + k, n - 1)]];
        float xs[4];
        for (int k = 0; k < 4; ++k) xs[k] = reqX[std::min(r + k, n - 1)];
        Colour4 c = surfaceColours(f, t, F4::load(xs), y).colour;
        float tmp[3][4];
        c.r.store(tmp[0]), c.g.store(tmp[1]), c.b.store(tmp[2]);
        for (int k = 0; k < 4 && r + k < n; ++k)
            for (int ch = 0; ch < 3; ++ch) colour[ch][r + k] = tmp[ch][k];
    }
    RowWriter row(f.image, py);
    const float share = 1.0f / float(samples);
    for (int i = 0; i < width; ++i) {
        if (first[i] == first[i + 1]) {
            row.background(tile.x0 + i);
            continue;
        }
        float sum[3] = {0, 0, 0};
        int covered = 0;
        for (int k = 0; k < samples; ++k) {
            uint32_t id = ids[i * samples + k];
            if (id == kNone) continue;
            int j = first[i];
            while (reqTri[j] != id) ++j;
            for (int ch = 0; ch < 3; ++ch) sum[ch] += colour[ch][j];
            ++covered;
        }
        row.cloth(tile.x0 + i,
                  F4(sum[0] * share, sum[1] * share, sum[2] * share, float(covered) * share));
    }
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
        forBlocks(f.antialias, tile, clip(tile, t.x0, t.y0, t.x1, t.y1),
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
        forBlocks(f.antialias, tile, r, [&](F4 x, F4 y, int first, int px, int py) {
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
        forBlocks(false, tile, clip(tile, seg.x0, seg.y0, seg.x1, seg.y1),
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
