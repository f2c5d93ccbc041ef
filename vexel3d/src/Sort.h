// Back-to-front order for see-through surfaces.
#pragma once

#include <span>

#include "Vexel3D.h"

namespace vexel3d {

// Reorders the triangles, farthest first by the mean depth of their corners; equal depths keep
// their order. Triangles with a negative index or a corner that is not finite go first. Every
// non-negative index must name a vertex of `vertices`: the interface gives no vertex count.
void sortBackToFront(std::span<MeshTriangle> triangles, const MeshVertex *vertices);

}  // namespace vexel3d
