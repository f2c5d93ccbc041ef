// The three ways a tile is drawn; each lays down every pixel of its tile.
#pragma once

#include <span>

#include "Coverage.h"
#include "Frame.h"

namespace vexel3d {

// Opaque surfaces: the nearest triangle wins each sample, then what is visible is shaded.
void depthPass(const Frame &f, const Rect &tile, std::span<const uint32_t> bin, TileScratch &s);
// The same for a tile that sets up its own triangles: `bin` holds their indices into `mesh`.
void depthPassSettingUp(const Frame &f, const Rect &tile, std::span<const MeshTriangle> mesh,
                        std::span<const uint32_t> bin, const TriangleSetup &setup, TileScratch &s);
// The same at one sample a pixel for the draws the row shader can shade, shading as it tests
// depth (forwardPassApplies).
bool forwardPassApplies(const Frame &f);
void forwardPass(const Frame &f, const Rect &tile, std::span<const uint32_t> bin, TileScratch &s);
// See-through surfaces and glass: triangles blended in their sorted order.
void blendPass(const Frame &f, const Rect &tile, std::span<const uint32_t> bin, TileScratch &s);
// The wire modes: segments by their distance to each pixel centre.
void linePass(const Frame &f, const Rect &tile, std::span<const uint32_t> bin, TileScratch &s);

// The pixels of tile `tileIndex` of the frame's grid.
Rect tileRect(const Frame &f, int tileIndex);
// A tile drawn from the items of `bin` (indices into the frame's triangles or segments).
void renderTileOf(const Frame &f, const Rect &tile, std::span<const uint32_t> bin, TileScratch &s);

}  // namespace vexel3d
