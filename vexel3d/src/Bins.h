// Screen tiles and the items (triangles or segments) that may touch each, in drawing order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vexel3d {

// Large enough that a triangle of a cloth mesh seldom straddles tiles (each tile sets it up and
// walks its rows again), small enough that a tile's depth and ids at four samples stay in the
// core's own cache and a frame has hundreds of tiles for the threads.
constexpr int kTileSize = 64;

struct TileGrid {
    int tilesX = 0, tilesY = 0;
    int count() const { return tilesX * tilesY; }
};

inline TileGrid makeTileGrid(int width, int height) {
    return {(width + kTileSize - 1) / kTileSize, (height + kTileSize - 1) / kTileSize};
}

class Bins {
  public:
    // Fills the bins from the pixel rectangles of the items (x0, y0 inclusive; x1, y1 exclusive),
    // reusing the memory of earlier calls.
    template <class Item>
    void fill(TileGrid grid, std::span<const Item> items) {
        start_.assign(size_t(grid.count()) + 1, 0);
        for (const Item &it : items)
            forTiles(grid, it, [&](int tile) { ++start_[size_t(tile) + 1]; });
        for (size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
        entries_.resize(start_.back());
        cursor_.assign(start_.begin(), start_.end() - 1);
        uint32_t index = 0;
        for (const Item &it : items) {
            forTiles(grid, it, [&](int tile) { entries_[cursor_[size_t(tile)]++] = index; });
            ++index;
        }
    }

    // The same bins, counted and written in parts of `part` items: run(parts, body) calls
    // body(p) for every part p in [0, parts), in any order and on any thread. Within a tile the
    // items keep their order.
    template <class Item, class Run>
    void fillInParts(TileGrid grid, std::span<const Item> items, size_t part, Run &&run) {
        auto rectOf = [&](size_t i) -> const Item & { return items[i]; };
        fillFromRects(grid, items.size(), part, rectOf, rectOf, run);
    }

    // The same for `count` items known by their pixel rectangles alone: countRect(i) and
    // writeRect(i) give item i's, with x0, y0, x1, y1 as an item has them, the first for the
    // counting, the second for the writing after it (which may read what the first kept).
    template <class CountRect, class WriteRect, class Run>
    void fillFromRects(TileGrid grid, size_t count, size_t part, CountRect &&countRect,
                       WriteRect &&writeRect, Run &&run) {
        const size_t tiles = size_t(grid.count());
        const int parts = int((count + part - 1) / part);
        // Part-major, so that parts running at once count into lines of their own.
        cursor_.assign(size_t(parts) * tiles, 0);
        auto eachItem = [&](int p, auto &&rectOf, auto &&f) {
            const size_t end = std::min(count, (size_t(p) + 1) * part);
            for (size_t i = size_t(p) * part; i < end; ++i) f(rectOf(i), uint32_t(i));
        };
        run(parts, [&](int p) {
            uint32_t *counts = cursor_.data() + size_t(p) * tiles;
            eachItem(p, countRect, [&](const auto &it, uint32_t) {
                forTiles(grid, it, [&](int t) { ++counts[t]; });
            });
        });
        start_.resize(tiles + 1);
        uint32_t total = 0;
        for (size_t t = 0; t < tiles; ++t) {
            start_[t] = total;
            for (int p = 0; p < parts; ++p) {
                uint32_t &c = cursor_[size_t(p) * tiles + t];
                const uint32_t n = c;
                c = total, total += n;
            }
        }
        start_[tiles] = total;
        entries_.resize(total);
        run(parts, [&](int p) {
            uint32_t *cursor = cursor_.data() + size_t(p) * tiles;
            eachItem(p, writeRect, [&](const auto &it, uint32_t index) {
                forTiles(grid, it, [&](int t) { entries_[cursor[t]++] = index; });
            });
        });
    }

    std::span<const uint32_t> tile(int t) const {
        return {entries_.data() + start_[size_t(t)], start_[size_t(t) + 1] - start_[size_t(t)]};
    }

    std::size_t bytes() const {
        return (start_.capacity() + cursor_.capacity() + entries_.capacity()) * sizeof(uint32_t);
    }

  private:
    template <class Item, class F>
    static void forTiles(TileGrid grid, const Item &it, F &&f) {
        if (it.x0 >= it.x1 || it.y0 >= it.y1) return;  // not drawn
        int tx0 = it.x0 / kTileSize, tx1 = (it.x1 - 1) / kTileSize;
        int ty0 = it.y0 / kTileSize, ty1 = (it.y1 - 1) / kTileSize;
        for (int ty = ty0; ty <= ty1; ++ty)
            for (int tx = tx0; tx <= tx1; ++tx) f(ty * grid.tilesX + tx);
    }

    std::vector<uint32_t> start_, cursor_, entries_;
};

}  // namespace vexel3d
