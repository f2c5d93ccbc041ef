/*
 * Stores a mesh as two 32-bit counts and the raw bytes of its vertex and triangle arrays, in the
 * writer's struct layout and byte order, which the reader must share.
 */
#include "MeshFile.h"

#include <cstdint>
#include <fstream>

namespace compare {

bool writeMeshFile(const std::filesystem::path &path, const CurtainMesh &mesh) {
    std::ofstream file(path, std::ios::binary);
    const std::uint32_t counts[2] = {std::uint32_t(mesh.vertices.size()),
                                     std::uint32_t(mesh.triangles.size())};
    file.write(reinterpret_cast<const char *>(counts), sizeof counts);
    file.write(reinterpret_cast<const char *>(mesh.vertices.data()),
               std::streamsize(mesh.vertices.size() * sizeof(MeshVertex)));
    file.write(reinterpret_cast<const char *>(mesh.triangles.data()),
               std::streamsize(mesh.triangles.size() * sizeof(MeshTriangle)));
    return bool(file);
}

std::optional<CurtainMesh> readMeshFile(const std::filesystem::path &path) {
    std::ifstream file(path, std::ios::binary);
    std::uint32_t counts[2] = {};
    if (!file.read(reinterpret_cast<char *>(counts), sizeof counts)) return std::nullopt;
    // Far beyond the largest valid mesh (two sheets of 1000 x 1000): a damaged file, not a mesh.
    if (counts[0] > 4'000'000 || counts[1] > 8'000'000) return std::nullopt;
    // The limits are tested before the resizes, so a damaged count cannot ask for a huge
    // allocation.
    CurtainMesh mesh;
    mesh.vertices.resize(counts[0]);
    mesh.triangles.resize(counts[1]);
    file.read(reinterpret_cast<char *>(mesh.vertices.data()),
              std::streamsize(mesh.vertices.size() * sizeof(MeshVertex)));
    file.read(reinterpret_cast<char *>(mesh.triangles.data()),
              std::streamsize(mesh.triangles.size() * sizeof(MeshTriangle)));
    // A short read fails the stream and turns the next read into a no-op, so one test covers both
    // arrays.
    if (!file) return std::nullopt;
    // MesaRenderer hands these indices to GL as they are, so each must lie between 0 and counts[0]
    // - 1: with 4 vertices, 3 is accepted and 4 rejects the file.
    for (const MeshTriangle &t : mesh.triangles)
        if (t.a < 0 || t.b < 0 || t.c < 0 || std::uint32_t(t.a) >= counts[0] ||
            std::uint32_t(t.b) >= counts[0] || std::uint32_t(t.c) >= counts[0])
            return std::nullopt;
    return mesh;
}

}  // namespace compare
