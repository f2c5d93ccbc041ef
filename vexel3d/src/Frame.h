// Everything one draw shares between its tiles, and the scratch each thread renders a tile in.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Bins.h"
#include "Geometry.h"
#include "KeptScratch.h"
#include "Maps.h"
#include "Pixels.h"
#include "ShadeKernel.h"
#include "Shading.h"
#include "ShadowMap.h"
#include "ShadowShares.h"

namespace vexel3d {

enum class Surface : uint8_t {
    Gouraud,  // "Rough": colours lit at the vertices
    Faceted,  // "Flat": one colour per triangle
    PerPixel  // "Phong" and the curved modes
};

enum class Pass : uint8_t {
    Depth,  // opaque surfaces: the nearest triangle wins each sample
    Blend,  // see-through surfaces: triangles blended over each other in their sorted order
    Lines   // the wire modes
};

struct Frame {
    Image image;
    TileGrid grid;
    Pass pass = Pass::Depth;
    Surface surface = Surface::PerPixel;
    bool antialias = false;  // four samples per pixel instead of one
    bool multipleRefraction = false;
    float lineHalfWidth = 0.6f;
    Lighting lighting;
    Lighting4 lighting4;
    Maps maps;
    const ShadowMap *shadow = nullptr;  // the cloth's shadow on itself; null: none is drawn
    const ShadowShares *shadowShares = nullptr;  // the map's shares at `triangles`, with shadow
    std::span<const ViewVertex> vertices;
    std::span<const Triangle> triangles;
    std::span<const Segment> segments;
    const Bins *bins = nullptr;
};

// Per-thread scratch, kept between draws.
struct TileScratch {
    std::vector<float> depth;     // per sample
    std::vector<uint32_t> ids;    // per sample: triangle index, or kNone
    std::vector<float> colour;    // per sample red, green, blue, alpha (Blend); per pixel (Lines)
    std::vector<float> coverage;  // per pixel (Lines)
    // For meshes too large to set up whole (renderTileSettingUp): the tile's own triangles, and
    // indices that order or number them.
    ScratchArray<Triangle> triangles;
    std::vector<uint32_t> order, visible;
    ShadowShares shadowShares;  // of `triangles`
};

constexpr uint32_t kNone = 0xFFFFFFFFu;

void renderTile(const Frame &frame, int tile, TileScratch &scratch);

// A frame that draws `triangles`, set up by a tile of its own, instead of the frame's own: with
// their shadow shares built in `shares` when the frame has a shadow.
Frame tileFrame(const Frame &frame, std::span<const Triangle> triangles, ShadowShares &shares);

// Tile `tile` of a mesh too large to set up whole: it sets up, in their order, the triangles of
// `mesh` that the frame's bins give it (their indices) and draws them. The frame's own triangles
// are not read.
void renderTileSettingUp(const Frame &frame, int tile, std::span<const MeshTriangle> mesh,
                         const TriangleSetup &setup, TileScratch &scratch);

// What four triangles (or one, four times) look like at four screen points, in the draw's surface
// mode, with the maps applied.
struct Shaded4 {
    Colour4 colour;
    F4 opacity;
    F4 nx, ny;  // screen components of the shading normal, for glass
};
Shaded4 surfaceColours(const Frame &frame, const Triangle *const t[4], F4 x, F4 y);

struct Shaded {
    Rgb colour;
    float opacity, nx, ny;
};
Shaded surfaceColour(const Frame &frame, const Triangle &t, float x, float y);

}  // namespace vexel3d
