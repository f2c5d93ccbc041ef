// The render mesh: the current positions scaled into the frame, with texture coordinates, two
// triangles per grid cell and smoothed vertex normals.
#include "cloth/Cloth.h"
#include "platform/PageAlloc.h"

namespace {
void writeVertices(const ClothState &cloth, MeshVertex *vertices, uint8_t textured) {
    const int32_t columns = cloth.columns;
    const int32_t sheets = cloth.twoSheets ? 2 : 1;
    const int32_t sheetNodes = columns * cloth.rows;
    for (int32_t sheet = 0; sheet < sheets; ++sheet) {
        const ClothNode *nodes = cloth.current + sheet * sheetNodes;
        MeshVertex *out = vertices + sheet * sheetNodes;
        for (int32_t i = 0; i < cloth.rows; ++i) {
            const float v = static_cast<float>(0.99 - static_cast<float>(i) / cloth.rows);
            for (int32_t j = 0; j < columns; ++j) {
                const ClothNode &p = nodes[i * columns + j];
                MeshVertex &m = out[i * columns + j];
                m.x = p.x * cloth.renderScaleX;
                m.y = p.y * cloth.renderScaleY;
                m.z = p.z * cloth.renderScaleX;
                m.normalCount = 0;
                if (!textured) continue;
                m.textured = 1;
                if (!cloth.twoSheets)
                    m.u = static_cast<float>(static_cast<float>(j) / columns + 0.01);
                else if (sheet == 0)
                    m.u = static_cast<float>(j * 0.5f / columns + 0.01);
                else
                    m.u = j * 0.5f / columns + 0.5f;
                m.v = v;
            }
        }
    }
}

void writeTriangles(const ClothState &cloth, MeshTriangle *triangles) {
    const int32_t columns = cloth.columns;
    const int32_t sheets = cloth.twoSheets ? 2 : 1;
    const int32_t sheetTriangles = 2 * (cloth.rows - 1) * (columns - 1);
    for (int32_t sheet = 0; sheet < sheets; ++sheet) {
        const int32_t base = sheet * columns * cloth.rows;
        MeshTriangle *out = triangles + sheet * sheetTriangles;
        for (int32_t i = 0; i + 1 < cloth.rows; ++i)
            for (int32_t j = 0; j + 1 < columns; ++j) {
                const int32_t n = base + i * columns + j;
                const int32_t t = i * (columns - 1) + j;
                out[2 * t] = MeshTriangle{n, n + columns, n + 1, 0, 0};
                out[2 * t + 1] = MeshTriangle{n + 1, n + columns, n + 1 + columns, 0, 0};
            }
    }
}
}  // namespace

void buildRenderMesh(const ClothState &cloth, int32_t *vertexCount, int32_t *triangleCount,
                     MeshTriangle **triangles, MeshVertex **vertices, uint8_t textured) {
    const int32_t sheets = cloth.twoSheets ? 2 : 1;
    const int32_t vertexTotal = cloth.nodeCount;
    const int32_t triangleTotal = sheets * 2 * (cloth.rows - 1) * (cloth.columns - 1);
    auto *newTriangles = static_cast<MeshTriangle *>(
        pageAlloc(static_cast<size_t>(triangleTotal) * sizeof(MeshTriangle)));
    auto *newVertices =
        static_cast<MeshVertex *>(pageAlloc(static_cast<size_t>(vertexTotal) * sizeof(MeshVertex)));
    if (newTriangles == nullptr || newVertices == nullptr) {
        // No mesh rather than half of one: the frame then shows no cloth.
        pageRelease(newTriangles);
        pageRelease(newVertices);
        *vertexCount = *triangleCount = 0;
        *triangles = nullptr;
        *vertices = nullptr;
        return;
    }

    writeVertices(cloth, newVertices, textured);
    writeTriangles(cloth, newTriangles);
    for (int32_t t = 0; t < triangleTotal; ++t) addFaceNormal(cloth, newTriangles[t], newVertices);
    const int32_t sheetNodes = cloth.columns * cloth.rows;
    for (int32_t sheet = 0; sheet < sheets; ++sheet)
        smoothSheetNormals(cloth, newVertices + sheet * sheetNodes);

    *vertexCount = vertexTotal;
    *triangleCount = triangleTotal;
    *triangles = newTriangles;
    *vertices = newVertices;
}
