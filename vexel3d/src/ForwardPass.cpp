// The depth pass of the common draw at one sample a pixel, shading as it tests: the triangles of a
// tile go from the nearest (the bin holds them back to front), and each shades, along each of its
// rows, the blocks of four pixels where it is nearer than what the tile holds so far. Nearly every
// pixel is shaded once, by the triangle that keeps it, and nothing has to find a pixel's triangle
// again afterwards. The picture is the one of the pass that shades after testing: a pixel keeps
// the first triangle of the bin among the nearest at its centre there, so here, going backwards,
// a later one takes it from an equally near one; and the colours are the row shader's, which that
// pass takes too but for its crowded rows and a cut-off last block (surfaceColours there, which the
// four-lane row shader matches lane for lane).
#include <atomic>
#include <cstring>
#if defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#endif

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
    forRowSpans(edges, r, tile, [&](int py, int x0, int x1, int inner0, int inner1) {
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
        if (firstWon < 0) return;
        Colour4 shaded[kBlocks];
        shader.shade(t, tile.x0 + 4 * firstWon, py, lastWon - firstWon + 1, shaded);
        for (int b = firstWon; b <= lastWon; ++b)
            if (moveMask(won[b])) colours.keep(rowStart + 4 * b, won[b], shaded[b - firstWon]);
    });
}

#if defined(__x86_64__) && !defined(_WIN32)
// Eight lanes where the processor has them (not in the Windows builds: their compilers misplace
// 32-byte spills). The functions carry their own target: the rest of this source stays SSE2.
// Asked while the library's constructors run, before which the processor's features must be read.
const bool eightLanes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// A channel in [0, 1] as 8-bit levels, rounded as Image::store4 rounds them.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i levels8(const float *channel) {
    const __m256 c = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(channel), _mm256_setzero_ps()),
                                   _mm256_set1_ps(1.0f));
    return _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// Eight neighbouring opaque pixels of an 8-bit image from red, green and blue by channel.
[[gnu::target("avx2")]] void storeEight(const Image &image, int x, int y, const float *red,
                                        const float *green, const float *blue) {
    const __m256i rgba = _mm256_or_si256(
        _mm256_or_si256(levels8(red), _mm256_slli_epi32(levels8(green), 8)),
        _mm256_or_si256(_mm256_slli_epi32(levels8(blue), 16), _mm256_set1_epi32(int(0xFF000000u))));
    _mm256_storeu_si256(
        reinterpret_cast<__m256i *>(static_cast<uint8_t *>(image.target) + image.offset(x, y)),
        rgba);
}
#endif

// The tile into the frame's image: covered pixels are opaque cloth, the others the background.
void writeTile(const Frame &f, const Rect &tile, const float *depth, const TileColours &colours) {
    const F4 zero(0.0f);
    for (int py = tile.y0; py < tile.y1; ++py) {
        RowWriter out(f.image, py);
        const int rowStart = (py - tile.y0) * kTileSize;
        for (int x = tile.x0; x < tile.x1; x += 4) {
            const int first = rowStart + x - tile.x0;
            const int covered = moveMask(F4::load(depth + first) > zero);
#if defined(__x86_64__) && !defined(_WIN32)
            // Two blocks wholly covered go at once.
            if (eightLanes && !f.image.deep && covered == 0xF && x + 8 <= tile.x1 &&
                moveMask(F4::load(depth + first + 4) > zero) == 0xF) {
                out.flush();
                storeEight(f.image, x, py, colours.channel[0] + first, colours.channel[1] + first,
                           colours.channel[2] + first);
                x += 4;
                continue;
            }
#endif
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
           RowShader::usableFor(f);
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
