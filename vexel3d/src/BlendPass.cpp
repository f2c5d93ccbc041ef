// The blend pass: see-through cloth and glass, back to front as __Sort left the triangles.
#include <algorithm>
#include <cmath>

#include "RowWriter.h"
#include "TilePasses.h"

namespace vexel3d {

void blendPass(const Frame &f, const Rect &tile, std::span<const uint32_t> bin, TileScratch &s) {
    const int samples = f.antialias ? 4 : 1;
    s.colour.resize(size_t(kPixels) * 16);     // every pixel of the tile starts as its background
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
    // One pixel hit by a triangle looking `sh` there, in the samples of `mask` (bit k: sample
    // first + k).
    auto hit = [&](const Shaded &sh, int px, int py, int firstSample, int mask) {
        int pixel = (py - tile.y0) * kTileSize + px - tile.x0;
        float behind[4];
        bool glass = f.maps.glass;
        // Single refraction: every layer shows the shifted background; multiple: the first does,
        // and each nearer one shows the layers behind it.
        if (glass && (!f.multipleRefraction || s.coverage[size_t(pixel)] == 0))
            refracted(px, py, sh, behind);
        else
            glass = false;
        for (int k = 0; k < 4; ++k)
            if (mask & (1 << k))
                blend(colour + (firstSample + k) * 4, sh, glass ? behind : nullptr);
        s.coverage[size_t(pixel)] = 1;
    };
    auto lane = [](F4 v, int k) {
        float a[4];
        v.store(a);
        return a[k];
    };
    // Four neighbouring pixels of a row at a time: their coverage, then one shading for all four.
    for (uint32_t id : bin) {
        const Triangle &t = f.triangles[id];
        const Triangle *four[4] = {&t, &t, &t, &t};
        Edges edges(t);
        Rect r = clip(tile, t.x0, t.y0, t.x1, t.y1);
        for (int py = r.y0; py < r.y1; ++py) {
            int x0 = r.x0, x1 = r.x1;
            edges.span(py, x0, x1);
            const int row = (py - tile.y0) * kTileSize;
            for (int px = x0; px < x1; px += 4) {
                int masks[4] = {0, 0, 0, 0}, any = 0;
                F4 z;
                if (f.antialias) {
                    F4 y = F4(float(py)) + kSampleY;
                    for (int k = 0; k < 4 && px + k < x1; ++k)
                        any |= masks[k] =
                            moveMask(edges.inside(F4(float(px + k)) + kSampleX, y, z));
                } else {
                    int m = moveMask(edges.inside(F4(float(px)) + kRowX, F4(float(py) + 0.5f), z));
                    for (int k = 0; k < 4 && px + k < x1; ++k) any |= masks[k] = (m >> k) & 1;
                }
                if (!any) continue;
                Shaded4 sh4 = surfaceColours(f, four, F4(float(px)) + kRowX, F4(float(py) + 0.5f));
                for (int k = 0; k < 4; ++k) {
                    if (!masks[k]) continue;
                    Shaded sh{{lane(sh4.colour.r, k), lane(sh4.colour.g, k), lane(sh4.colour.b, k)},
                              lane(sh4.opacity, k),
                              lane(sh4.nx, k),
                              lane(sh4.ny, k)};
                    int pixel = row + px + k - tile.x0;
                    hit(sh, px + k, py, pixel * samples, masks[k]);
                }
            }
        }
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

}  // namespace vexel3d
