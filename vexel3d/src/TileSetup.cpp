// Tiles that set up their own triangles. A mesh of millions of triangles, each about a pixel, would
// otherwise write and read back a record of a few hundred bytes per triangle through main memory;
// set up tile by tile the records stay in the core's cache (the depth pass sets up whole only the
// triangles left visible), and a triangle that straddles tiles, rare at that size, is simply set
// up again for each.
#include <numeric>

#include "TilePasses.h"

namespace vexel3d {

Frame tileFrame(const Frame &f, std::span<const Triangle> triangles, ShadowShares &shares) {
    Frame own = f;
    own.triangles = triangles;
    if (f.shadow) {
        shares.build(*f.shadow, triangles, f.vertices);
        own.shadowShares = &shares;
    }
    return own;
}

void renderTileSettingUp(const Frame &f, int tileIndex, std::span<const MeshTriangle> mesh,
                         const TriangleSetup &setup, TileScratch &s) {
    const std::span<const uint32_t> bin = f.bins->tile(tileIndex);
    const Rect tile = tileRect(f, tileIndex);
    if (f.pass == Pass::Depth && !bin.empty()) {
        depthPassSettingUp(f, tile, mesh, bin, setup, s);
        return;
    }
    // Blending reads every triangle of the tile in order: all are set up.
    s.triangles.resize(bin.size());
    size_t drawn = 0;
    for (uint32_t i : bin)
        if (setupTriangle(mesh[i], setup, s.triangles[drawn])) ++drawn;
    s.order.resize(drawn);
    std::iota(s.order.begin(), s.order.end(), 0u);
    const Frame own =
        tileFrame(f, std::span<const Triangle>(s.triangles.data(), drawn), s.shadowShares);
    renderTileOf(own, tile, s.order, s);
}

}  // namespace vexel3d
