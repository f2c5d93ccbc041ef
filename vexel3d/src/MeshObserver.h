// The host's mesh observer (__SetMeshObserver): told of every mesh __RasterScene draws.
#pragma once

#include "Vexel3D.h"

namespace vexel3d {

void reportMesh(int32_t width, int32_t height, int32_t centreX, int32_t centreY,
                int32_t vertexCount, const MeshVertex *vertices, int32_t triangleCount,
                const MeshTriangle *triangles);

}  // namespace vexel3d
