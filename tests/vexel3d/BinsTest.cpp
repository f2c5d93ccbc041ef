// Tile bins filled in parallel parts hold what the sequential fill holds, in the same order: the
// blend pass draws a tile's triangles in that order.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "vexel3d/src/Bins.h"

namespace {

struct Box {
    int x0, y0, x1, y1;
};

// Rectangles of every size over a frame of 7 x 5 tiles, some empty, some past its edge.
std::vector<Box> boxes() {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> at(0, 7 * vexel3d::kTileSize - 1), size(0, 90);
    std::vector<Box> out;
    for (int i = 0; i < 300; ++i) {
        const int x = at(random), y = at(random) % (5 * vexel3d::kTileSize);
        out.push_back({x, y, std::min(x + size(random), 7 * vexel3d::kTileSize),
                       std::min(y + size(random), 5 * vexel3d::kTileSize)});
    }
    return out;
}

TEST(Bins, PartsInAnyOrderGiveTheSequentialBins) {
    const vexel3d::TileGrid grid{7, 5};
    const std::vector<Box> items = boxes();
    vexel3d::Bins sequential;
    sequential.fill(grid, std::span<const Box>(items));
    for (size_t part : {1u, 3u, 64u, 1000u}) {
        SCOPED_TRACE(part);
        // Parts run last first, as threads may take them.
        auto backwards = [](int parts, auto &&body) {
            for (int p = parts - 1; p >= 0; --p) body(p);
        };
        vexel3d::Bins parallel;
        parallel.fillInParts(grid, std::span<const Box>(items), part, backwards);
        for (int t = 0; t < grid.count(); ++t) {
            const auto a = sequential.tile(t), b = parallel.tile(t);
            ASSERT_EQ(std::vector<uint32_t>(a.begin(), a.end()),
                      std::vector<uint32_t>(b.begin(), b.end()))
                << "tile " << t;
        }
    }
}

}  // namespace
