// Vertex normals of the render mesh: unit face normals averaged into each vertex, then smoothed.
#include <math.h>

#include "cloth/Cloth.h"

namespace {
// A zero vector stays as it is, so a triangle without area yields a zero normal, not NaN.
void divideByLength(float &x, float &y, float &z) {
    const float length = sqrtf(x * x + y * y + z * z);
    if (length == 0.0f) return;
    x = x / length, y = y / length, z = z / length;
}

}  // namespace

// In place, so each vertex sees the neighbours already smoothed earlier in the pass.
void averageNormalWith(MeshVertex &v, const MeshVertex &first, const MeshVertex &second) {
    v.nx = (v.nx + first.nx + second.nx) / 3;
    v.ny = (v.ny + first.ny + second.ny) / 3;
    v.nz = (v.nz + first.nz + second.nz) / 3;
}

// Crosses d - b with a - b, so the corner order sets the sign: b at the origin, d = (1,0,0) and a
// = (0,1,0) give (0,0,1).
void faceNormalOf(const MeshVertex &a, const MeshVertex &b, const MeshVertex &d, float n[3]) {
    const float ux = d.x - b.x, uy = d.y - b.y, uz = d.z - b.z;
    const float vx = a.x - b.x, vy = a.y - b.y, vz = a.z - b.z;
    n[0] = uy * vz - uz * vy, n[1] = uz * vx - ux * vz, n[2] = ux * vy - uy * vx;
    divideByLength(n[0], n[1], n[2]);
}

void addFaceNormal(const ClothState &cloth, const MeshTriangle &triangle, MeshVertex *vertices) {
    float n[3];
    faceNormalOf(vertices[triangle.a], vertices[triangle.b], vertices[triangle.c], n);
    accumulateVertexNormal(cloth, vertices, triangle.a, n);
    accumulateVertexNormal(cloth, vertices, triangle.b, n);
    accumulateVertexNormal(cloth, vertices, triangle.c, n);
}

void accumulateVertexNormal(const ClothState &cloth, MeshVertex *vertices, int32_t vertex,
                            const float normal[3]) {
    MeshVertex &v = vertices[vertex];
    const int k = v.normalCount;
    // A count of zero makes the first face overwrite whatever normal was left, so counts must be
    // cleared before a new accumulation.
    if (k == 0) {
        v.nx = normal[0], v.ny = normal[1], v.nz = normal[2];
        v.normalCount = 1;
        return;
    }
    // Running mean weighted by the faces so far: (1,0,0) then (0,1,0) gives (0.5,0.5,0).
    v.nx = (k * v.nx + normal[0]) / (k + 1);
    v.ny = (k * v.ny + normal[1]) / (k + 1);
    v.nz = (k * v.nz + normal[2]) / (k + 1);
    // Rescaling after each face makes the result depend on the order of the triangles.
    if (cloth.normaliseVertexNormals) divideByLength(v.nx, v.ny, v.nz);
    v.normalCount = static_cast<uint8_t>(k + 1);
}

void smoothSheetNormals(const ClothState &cloth, MeshVertex *sheet) {
    const int32_t columns = cloth.columns;
    // Ascending order reads right and lower neighbours before this pass changes them. The last row
    // and column are left out, having no such neighbour.
    for (int32_t i = 0; i + 1 < cloth.rows; ++i)
        for (int32_t j = 0; j + 1 < columns; ++j) {
            const int32_t n = i * columns + j;
            averageNormalWith(sheet[n], sheet[n + 1], sheet[n + columns]);
        }
    smoothSheetNormalsOnward(cloth, sheet);
}

void smoothSheetNormalsOnward(const ClothState &cloth, MeshVertex *sheet) {
    const int32_t columns = cloth.columns;
    // Here the left and upper neighbours may already be changed by this pass, so smoothing carries
    // onward and the loop order matters. The top right and bottom left corners are skipped by both
    // passes.
    for (int32_t i = 1; i < cloth.rows; ++i)
        for (int32_t j = 1; j < columns; ++j) {
            const int32_t n = i * columns + j;
            averageNormalWith(sheet[n], sheet[n - 1], sheet[n - columns]);
        }
}
