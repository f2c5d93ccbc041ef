// A captured mesh as a Wavefront OBJ file: v, vt when textured, vn, and f with 1-based indices.
#pragma once

#include <string>

#include "app/cli/MeshCapture.h"

namespace velumo::cli {

// Vertex coordinates as the rasteriser received them: x, y in output pixels from the centre
// pixel (y down), z depth away from the viewer. `title` goes into the leading comment.
std::string objText(const CapturedMesh &mesh, const std::string &title);

}  // namespace velumo::cli
