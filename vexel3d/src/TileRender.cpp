// One screen tile, by the pass the draw chose; tiles that no item touches are the background.
#include "TilePasses.h"

namespace vexel3d {

// Tiles count along a row first: with tilesX 5, index 7 is column 2, row 1. The last column and
// row are cut to the image.
Rect tileRect(const Frame &f, int tileIndex) {
    const int tx = tileIndex % f.grid.tilesX, ty = tileIndex / f.grid.tilesX;
    return {tx * kTileSize, ty * kTileSize, std::min((tx + 1) * kTileSize, f.image.width),
            std::min((ty + 1) * kTileSize, f.image.height)};
}

void renderTile(const Frame &f, int tileIndex, TileScratch &s) {
    renderTileOf(f, tileRect(f, tileIndex), f.bins->tile(tileIndex), s);
}

// `bin` must index the triangles of this same `f`, which renderTileSettingUp replaces with the
// tile's own.
void renderTileOf(const Frame &f, const Rect &tile, std::span<const uint32_t> bin, TileScratch &s) {
    // Also reached from renderTileSettingUp when setupTriangle rejects every triangle of a filled
    // bin.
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
