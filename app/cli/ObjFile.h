// A captured mesh as a Wavefront OBJ file that 3D programs take as it stands: Y up, one named
// object per sheet, v, vt, vn and f with 1-based indices.
#pragma once

#include <string>
#include <vector>

#include "app/cli/MeshCapture.h"

namespace velumo::cli {

// The frame's centre is the origin, x right, y up, z towards the viewer, and the frame's height is
// `scale` units. The vertices fall into `sheetNames.size()` equal runs, one object each, as the
// plug-in lays its sheets out. `title` goes into the leading comment.
std::string objText(const CapturedMesh &mesh, const std::string &title,
                    const std::vector<std::string> &sheetNames, double scale);

}  // namespace velumo::cli
