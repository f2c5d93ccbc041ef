// The render mesh as a file, so that every renderer's process draws exactly the mesh the
// comparison built once: counts, then the vertex and triangle records as the rasteriser takes them.
#pragma once

#include <filesystem>
#include <optional>

#include "CurtainMesh.h"

namespace compare {

bool writeMeshFile(const std::filesystem::path &path, const CurtainMesh &mesh);
std::optional<CurtainMesh> readMeshFile(const std::filesystem::path &path);

}  // namespace compare
