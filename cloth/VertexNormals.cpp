// Vertex normals of the render mesh: unit face normals averaged into each vertex, then smoothed.
#include <math.h>

#include "cloth/Cloth.h"

namespace {
void divideByLength(float &x, float &y, float &z) {
    const float length = sqrtf(x * x + y * y + z * z);
    if (length == 0.0f) return;
    x = x / length, y = y / length, z = z / length;
}

// In place, so each vertex sees the neighbours already smoothed earlier in the pass.
void averageWith(MeshVertex &v, const MeshVertex &first, const MeshVertex &second) {
    v.nx = (v.nx + first.nx + second.nx) / 3;
    v.ny = (v.ny + first.ny + second.ny) / 3;
    v.nz = (v.nz + first.nz + second.nz) / 3;
}
}  // namespace

void addFaceNormal(const ClothState &cloth, const MeshTriangle &triangle, MeshVertex *vertices) {
    const MeshVertex &a = vertices[triangle.a];
    const MeshVertex &b = vertices[triangle.b];
    const MeshVertex &d = vertices[triangle.c];
    const float ux = d.x - b.x, uy = d.y - b.y, uz = d.z - b.z;
    const float vx = a.x - b.x, vy = a.y - b.y, vz = a.z - b.z;
    float n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
    divideByLength(n[0], n[1], n[2]);
    accumulateVertexNormal(cloth, vertices, triangle.a, n);
    accumulateVertexNormal(cloth, vertices, triangle.b, n);
    accumulateVertexNormal(cloth, vertices, triangle.c, n);
}

void accumulateVertexNormal(const ClothState &cloth, MeshVertex *vertices, int32_t vertex,
                            const float normal[3]) {
    MeshVertex &v = vertices[vertex];
    const int k = v.normalCount;
    if (k == 0) {
        v.nx = normal[0], v.ny = normal[1], v.nz = normal[2];
        v.normalCount = 1;
        return;
    }
    v.nx = (k * v.nx + normal[0]) / (k + 1);
    v.ny = (k * v.ny + normal[1]) / (k + 1);
    v.nz = (k * v.nz + normal[2]) / (k + 1);
    if (cloth.normaliseVertexNormals) divideByLength(v.nx, v.ny, v.nz);
    v.normalCount = static_cast<uint8_t>(k + 1);
}

void smoothSheetNormals(const ClothState &cloth, MeshVertex *sheet) {
    const int32_t columns = cloth.columns;
    for (int32_t i = 0; i + 1 < cloth.rows; ++i)
        for (int32_t j = 0; j + 1 < columns; ++j) {
            const int32_t n = i * columns + j;
            averageWith(sheet[n], sheet[n + 1], sheet[n + columns]);
        }
    for (int32_t i = 1; i < cloth.rows; ++i)
        for (int32_t j = 1; j < columns; ++j) {
            const int32_t n = i * columns + j;
            averageWith(sheet[n], sheet[n - 1], sheet[n - columns]);
        }
}
