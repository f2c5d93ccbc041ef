// The render mesh of the default theatre curtain at a given frame: two 40 x 40 half sheets
// stepped by the cloth simulation as the render driver steps them, scaled into an output frame.
#pragma once

#include <vector>

#include "Vexel3D.h"

namespace compare {

struct CurtainMesh {
    std::vector<MeshVertex> vertices;
    std::vector<MeshTriangle> triangles;
};

// width and height are the output's; frame counts from 0 (four steps a frame, rendered in order).
// Empty when the mesh builder could not allocate.
CurtainMesh buildCurtainMesh(int width, int height, int frame);

}  // namespace compare
