// One screen tile, by the pass the draw chose; tiles that no item touches are the background.
#include "TilePasses.h"

namespace vexel3d {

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
