// The depth pass of the common draw at one sample a pixel, shading as it tests: the triangles of a
// tile go from the nearest (the bin holds them back to front), and each shades, along each of its
// rows, the blocks of four pixels where it is nearer than what the tile holds so far. Nearly every
// pixel is shaded once, by the triangle that keeps it, and nothing has to find a pixel's triangle
// again afterwards. The picture is the one of the pass that shades after testing: a pixel keeps
// the first triangle of the bin among the nearest at its centre there, so here, going backwards,
// a later one takes it from an equally near one; and the colour is the row shader's either way.
#include <atomic>
#include <cstring>

#include "Renderer.h"
#include "RowShader.h"
#include "RowWriter.h"
#include "TilePasses.h"

namespace vexel3d {
namespace {

constexpr int kBlocks = kTileSize / 4;
std::atomic<bool> forwardOn{true};

// The tile's colours by channel, pixel by pixel as the depth, for the pixels it covers.
struct TileColours {
    float *channel[3];
    void keep(int first, F4 win, const Colour4 &c) const {
        const F4 values[3] = {c.r, c.g, c.b};
        if (moveMask(win) == 0xF) {
            for (int ch = 0; ch < 3; ++ch) values[ch].store(channel[ch] + first);
            return;
        }
        for (int ch = 0; ch < 3; ++ch) {
            float *p = channel[ch] + first;
            select(win, values[ch], F4::load(p)).store(p);
        }
    }
    F4 at(int ch, int first) const { return F4::load(channel[ch] + first); }
};

// One triangle over the tile: the depth test block by block along each row, then the blocks it
// won shaded in one run and kept.
void drawTriangle(const RowShader &shader, const Rect &tile, const Triangle &t, float *depth,
                  const TileColours &colours) {
    const Rect r = clip(tile, t.x0, t.y0, t.x1, t.y1);
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
    const Edges edges(t);
    const F4 da(t.plane[kDepth][0]), db(t.plane[kDepth][1]), dc(t.plane[kDepth][2]);
    const F4 ox(t.ox), oy(t.oy), zero(0.0f);
    F4 won[kBlocks];
    RowSpans spans(edges);
    for (int py = r.y0; py < r.y1; ++py) {
        const int i = (py - r.y0) % 4;
        if (i == 0) spans.take(py, r, tile);
        if (!spans.any(i)) continue;
        const int x0 = spans.x0[i], x1 = spans.x1[i], inner0 = spans.inner0[i],
                  inner1 = spans.inner1[i];
        const F4 y(float(py) + 0.5f);
        const EdgeRow row(edges, y);
        const F4 dbdy = db * (y - oy);
        const int rowStart = (py - tile.y0) * kTileSize;
        const int b0 = (x0 - tile.x0) / 4, last = (x1 - 1 - tile.x0) / 4;
        int firstWon = -1, lastWon = -1;
        F4 x = F4(float(tile.x0 + 4 * b0)) + kRowX;
        for (int b = b0; b <= last; ++b, x = x + F4(4.0f)) {
            const int px = tile.x0 + 4 * b, first = rowStart + 4 * b;
            const F4 old = F4::load(depth + first);
            F4 z, win;
            // Going backwards, an equally near triangle takes the pixel; nothing at the farthest
            // depth or beyond covers it.
            if (px >= inner0 && px + 4 <= inner1) {
                z = da * (x - ox) + dbdy + dc;
                win = (z > zero) & ~(old > z);
            } else {
                const F4 in = row.inside(x, z);  // sets z first
                win = in & (z > zero) & ~(old > z);
            }
            won[b] = win;
            if (!moveMask(win)) continue;
            select(win, z, old).store(depth + first);
            if (firstWon < 0) firstWon = b;
            lastWon = b;
        }
        if (firstWon < 0) continue;
        Colour4 shaded[kBlocks];
        shader.shade(t, tile.x0 + 4 * firstWon, py, lastWon - firstWon + 1, shaded);
        for (int b = firstWon; b <= lastWon; ++b)
            if (moveMask(won[b])) colours.keep(rowStart + 4 * b, won[b], shaded[b - firstWon]);
    }
}

// The tile into the frame's image: covered pixels are opaque cloth, the others the background.
void writeTile(const Frame &f, const Rect &tile, const float *depth, const TileColours &colours) {
    const F4 zero(0.0f);
    for (int py = tile.y0; py < tile.y1; ++py) {
        RowWriter out(f.image, py);
        const int rowStart = (py - tile.y0) * kTileSize;
        for (int x = tile.x0; x < tile.x1; x += 4) {
            const int first = rowStart + x - tile.x0;
            const int covered = moveMask(F4::load(depth + first) > zero);
            if (covered == 0xF && x + 4 <= tile.x1) {
                out.opaque4(x, {colours.at(0, first), colours.at(1, first), colours.at(2, first)});
                continue;
            }
            for (int i = 0; i < 4 && x + i < tile.x1; ++i) {
                if (covered & (1 << i))
                    out.opaque(x + i,
                               F4(colours.channel[0][first + i], colours.channel[1][first + i],
                                  colours.channel[2][first + i], 1.0f));
                else
                    out.background(x + i);
            }
        }
    }
}

}  // namespace

void setShadingWhileTesting(bool on) {
    forwardOn.store(on, std::memory_order_relaxed);
}

bool forwardPassApplies(const Frame &f) {
    return forwardOn.load(std::memory_order_relaxed) && !f.antialias && !f.shadow &&
           RowShader(f).usable();
}

void forwardPass(const Frame &f, const Rect &tile, std::span<const uint32_t> bin, TileScratch &s) {
    // Depth 0 is the farthest: no triangle holds a pixel there.
    s.depth.resize(kPixels);
    std::memset(s.depth.data(), 0, kPixels * sizeof(float));
    // Colours are read only where a triangle has written them.
    s.colour.resize(3 * kPixels);
    const TileColours colours{
        {s.colour.data(), s.colour.data() + kPixels, s.colour.data() + 2 * kPixels}};
    const RowShader shader(f);
    for (size_t k = bin.size(); k-- > 0;)
        drawTriangle(shader, tile, f.triangles[bin[k]], s.depth.data(), colours);
    writeTile(f, tile, s.depth.data(), colours);
}

}  // namespace vexel3d
