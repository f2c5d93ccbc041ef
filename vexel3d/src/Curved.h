// The curved modes: every triangle is replaced by n x n smaller ones on a curved surface through
// its corners and their normals, n growing with the triangle's size on screen.
//
// "Patches" (8): Phong tessellation: the flat triangle pulled, by three quarters, toward the
//   quadratic patch through the projections of each point onto the three corner tangent planes.
// "Bezier" (9): curved point-normal triangles: the cubic Bezier triangle whose edge control points
//   are the corners' neighbours projected onto their tangent planes. Normals are interpolated as in
//   "Phong": the quadratic normals of the original scheme ripple the highlights of a coarse cloth.
// Both meet their neighbours exactly along shared edges, so no pinholes open between them.
#pragma once

#include <span>
#include <vector>

#include "Vexel3D.h"

class WorkerPool;

namespace vexel3d {

enum class Curve { PhongPatch, PnTriangle };

// Fills the outputs, spreading the triangles over `pool`; the small triangles keep the order of
// the ones they replace.
void tessellate(std::span<const MeshVertex> vertices, std::span<const MeshTriangle> triangles,
                Curve curve, WorkerPool &pool, std::vector<MeshVertex> &outVertices,
                std::vector<MeshTriangle> &outTriangles);

}  // namespace vexel3d
