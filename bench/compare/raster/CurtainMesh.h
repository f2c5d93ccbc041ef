// The render mesh of the default theatre curtain: two 40 x 40 half sheets as the render driver
// hands them to the rasteriser, placed in output pixels around the frame's centre.
#pragma once

#include <vector>

#include "Vexel3D.h"

namespace compare {

struct CurtainMesh {
    std::vector<MeshVertex> vertices;
    std::vector<MeshTriangle> triangles;
};

// width and height are the output's; the cloth spans them at the default scale.
CurtainMesh buildCurtainMesh(int width, int height);

}  // namespace compare
