// The render mesh: the current positions scaled into the frame, with texture coordinates, two
// triangles per grid cell and smoothed vertex normals.
//
// A large mesh is built on the step's threads in bands of rows. Each vertex gathers the normals
// of its faces in the order in which a sweep over the triangles would add them, and the first
// smoothing pass reads only values from before it, so the bands give the same bits as one
// sweep; the second pass carries each vertex into the next and runs over a whole sheet at once.
#include <algorithm>
#include <new>
#include <vector>

#include "cloth/Cloth.h"
#include "cloth/SimdOps.h"
#include "cloth/StepThreads.h"
#include "platform/PageAlloc.h"

namespace {
constexpr int32_t bandRows = 64;

struct MeshBuild {
    const ClothState &cloth;
    MeshVertex *vertices;
    MeshTriangle *triangles;
    uint8_t textured;
    int32_t bandsPerSheet;
    // Per band, the normals of its first row as gathered, before the first smoothing pass.
    std::vector<float> firstRows;
    // Per band, the face normals of two cell rows (cellRowNormals).
    std::vector<float> cellRows;
};

struct Band {
    int32_t sheet, first, end;  // rows [first, end) of `sheet`
};

Band bandOf(const MeshBuild &m, int32_t task) {
    const int32_t sheet = task / m.bandsPerSheet, band = task % m.bandsPerSheet;
    const int32_t first = band * bandRows;
    return {sheet, first, std::min(first + bandRows, m.cloth.rows)};
}

void writeVertices(const ClothState &cloth, MeshVertex *vertices, uint8_t textured, Band b) {
    const int32_t columns = cloth.columns;
    const int32_t sheetNodes = columns * cloth.rows;
    const int32_t sheet = b.sheet;
    const ClothNode *nodes = cloth.current + sheet * sheetNodes;
    MeshVertex *out = vertices + sheet * sheetNodes;
    for (int32_t i = b.first; i < b.end; ++i) {
        const float v = static_cast<float>(0.99 - static_cast<float>(i) / cloth.rows);
        for (int32_t j = 0; j < columns; ++j) {
            const ClothNode &p = nodes[i * columns + j];
            MeshVertex &m = out[i * columns + j];
            // Every byte, the reserved ones too: the pages come uncleared.
            m = MeshVertex{};
            m.x = p.x * cloth.renderScaleX;
            m.y = p.y * cloth.renderScaleY;
            m.z = p.z * cloth.renderScaleX;
            // The grid's coordinates always, for an export; the rasteriser reads them only
            // when the flag says so.
            m.textured = textured;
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

void writeTriangles(const ClothState &cloth, MeshTriangle *triangles, Band b) {
    const int32_t columns = cloth.columns;
    const int32_t sheetTriangles = 2 * (cloth.rows - 1) * (columns - 1);
    const int32_t base = b.sheet * columns * cloth.rows;
    MeshTriangle *out = triangles + b.sheet * sheetTriangles;
    for (int32_t i = b.first; i < std::min(b.end, cloth.rows - 1); ++i)
        for (int32_t j = 0; j + 1 < columns; ++j) {
            const int32_t n = base + i * columns + j;
            const int32_t t = i * (columns - 1) + j;
            out[2 * t] = MeshTriangle{n, n + columns, n + 1, 0, 0};
            out[2 * t + 1] = MeshTriangle{n + 1, n + columns, n + 1 + columns, 0, 0};
        }
}

void writeBand(void *context, int32_t task) {
    MeshBuild &m = *static_cast<MeshBuild *>(context);
    const Band b = bandOf(m, task);
    writeVertices(m.cloth, m.vertices, m.textured, b);
    writeTriangles(m.cloth, m.triangles, b);
}

// The face normals of cell row `i` of a sheet: two per cell, the cell's first triangle first.
void cellRowNormals(const MeshVertex *sheet, int32_t columns, int32_t i, float *out) {
    for (int32_t j = 0; j + 1 < columns; ++j) {
        const int32_t n = i * columns + j;
        faceNormalOf(sheet[n], sheet[n + columns], sheet[n + 1], out + 6 * j);
        faceNormalOf(sheet[n + 1], sheet[n + columns], sheet[n + 1 + columns], out + 6 * j + 3);
    }
}

// The normals of vertices j0 .. j0 + 3 of an inner row, none of them at the row's ends, as
// accumulateVertexNormal gathers them one by one: lane by lane the same IEEE operations on the
// same six face normals in the same order. `above` and `below` are the cell rows' face normals.
void innerNormalsOfFour(const ClothState &cloth, MeshVertex *row, int32_t j0, const float *above,
                        const float *below) {
    using V = Four;
    // The six faces of vertex j: above 6j - 3, 6j, 6j + 3 and below 6j - 6, 6j - 3, 6j.
    const float *face[6] = {above - 3, above, above + 3, below - 6, below - 3, below};
    auto component = [&](int f, int c) {
        const float *p = face[f] + 6 * j0 + c;
        return V::setLanes(p[0], p[6], p[12], p[18]);
    };
    V::R n[3] = {component(0, 0), component(0, 1), component(0, 2)};
    for (int k = 1; k < 6; ++k) {
        const V::R weight = V::set1(static_cast<float>(k)),
                   count = V::set1(static_cast<float>(k + 1));
        for (int c = 0; c < 3; ++c)
            n[c] = V::div(V::add(V::mul(weight, n[c]), component(k, c)), count);
        if (!cloth.normaliseVertexNormals) continue;
        const V::R length =
            V::sqrt(V::add(V::add(V::mul(n[0], n[0]), V::mul(n[1], n[1])), V::mul(n[2], n[2])));
        const V::M zero = V::cmpeq(length, V::zero());
        for (int c = 0; c < 3; ++c) n[c] = V::select(zero, n[c], V::div(n[c], length));
    }
    alignas(16) float out[3][4];
    for (int c = 0; c < 3; ++c) V::storeAligned(out[c], n[c]);
    for (int l = 0; l < 4; ++l) {
        MeshVertex &v = row[j0 + l];
        v.nx = out[0][l], v.ny = out[1][l], v.nz = out[2][l];
        v.normalCount = 6;
    }
}

// Vertex normals of the band's rows from the faces around them, in the order of the triangles
// (cell (i-1, j-1), (i-1, j), (i, j-1), (i, j); the first of a cell before its second), then
// the first smoothing pass over them.
void normalsOfBand(void *context, int32_t task) {
    MeshBuild &m = *static_cast<MeshBuild *>(context);
    const ClothState &cloth = m.cloth;
    const Band b = bandOf(m, task);
    const int32_t columns = cloth.columns, rows = cloth.rows;
    MeshVertex *sheet = m.vertices + b.sheet * columns * rows;
    const size_t rowFloats = 6 * static_cast<size_t>(columns - 1);
    float *above = m.cellRows.data() + 2 * rowFloats * static_cast<size_t>(task);
    float *below = above + rowFloats;
    if (b.first > 0) cellRowNormals(sheet, columns, b.first - 1, above);
    for (int32_t i = b.first; i < b.end; ++i) {
        if (i + 1 < rows) cellRowNormals(sheet, columns, i, below);
        // An inner row's inner vertices four at a time, the rest one by one.
        const bool inner = i > 0 && i + 1 < rows;
        int32_t fours = 1;
        if (inner)
            for (; fours + 4 < columns; fours += 4)
                innerNormalsOfFour(cloth, sheet + i * columns, fours, above, below);
        for (int32_t j = 0; j < columns; ++j) {
            if (inner && j == 1) j = fours;
            const int32_t v = i * columns + j;
            if (i > 0) {
                if (j > 0) accumulateVertexNormal(cloth, sheet, v, &above[6 * (j - 1) + 3]);
                if (j + 1 < columns) {
                    accumulateVertexNormal(cloth, sheet, v, &above[6 * j]);
                    accumulateVertexNormal(cloth, sheet, v, &above[6 * j + 3]);
                }
            }
            if (i + 1 < rows) {
                if (j > 0) {
                    accumulateVertexNormal(cloth, sheet, v, &below[6 * (j - 1)]);
                    accumulateVertexNormal(cloth, sheet, v, &below[6 * (j - 1) + 3]);
                }
                if (j + 1 < columns) accumulateVertexNormal(cloth, sheet, v, &below[6 * j]);
            }
        }
        std::swap(above, below);
    }
    float *first = m.firstRows.data() + 3 * static_cast<size_t>(task) * columns;
    for (int32_t j = 0; j < columns; ++j) {
        const MeshVertex &v = sheet[b.first * columns + j];
        first[3 * j] = v.nx, first[3 * j + 1] = v.ny, first[3 * j + 2] = v.nz;
    }
}

// The first smoothing pass over the band's rows: each vertex with its right and upper
// neighbours as they were before the pass; the row past the band comes from the next band's
// saved first row, which that band may already have smoothed.
void smoothBand(void *context, int32_t task) {
    MeshBuild &m = *static_cast<MeshBuild *>(context);
    const Band b = bandOf(m, task);
    const int32_t columns = m.cloth.columns;
    MeshVertex *sheet = m.vertices + b.sheet * columns * m.cloth.rows;
    const int32_t last = std::min(b.end, m.cloth.rows - 1);
    for (int32_t i = b.first; i < last; ++i) {
        const bool nextBand = i + 1 == b.end;
        const float *saved = m.firstRows.data() + 3 * static_cast<size_t>(task + 1) * columns;
        for (int32_t j = 0; j + 1 < columns; ++j) {
            MeshVertex &v = sheet[i * columns + j];
            const MeshVertex &right = sheet[i * columns + j + 1];
            MeshVertex upper = sheet[(i + 1) * columns + j];
            if (nextBand) {
                upper.nx = saved[3 * j], upper.ny = saved[3 * j + 1], upper.nz = saved[3 * j + 2];
            }
            averageNormalWith(v, right, upper);
        }
    }
}

void smoothSheetOnward(void *context, int32_t sheet) {
    MeshBuild &m = *static_cast<MeshBuild *>(context);
    smoothSheetNormalsOnward(m.cloth, m.vertices + sheet * m.cloth.columns * m.cloth.rows);
}
}  // namespace

void buildRenderMesh(const ClothState &cloth, int32_t *vertexCount, int32_t *triangleCount,
                     MeshTriangle **triangles, MeshVertex **vertices, uint8_t textured) {
    const int32_t sheets = cloth.twoSheets ? 2 : 1;
    const int32_t vertexTotal = cloth.nodeCount;
    const int32_t triangleTotal = sheets * 2 * (cloth.rows - 1) * (cloth.columns - 1);
    // Uncleared: writeBand writes every byte of both, on the step's threads, so the pages kept
    // from the last frame's mesh need no clearing pass on this one.
    auto *newTriangles = static_cast<MeshTriangle *>(
        pageAllocUncleared(static_cast<size_t>(triangleTotal) * sizeof(MeshTriangle)));
    auto *newVertices = static_cast<MeshVertex *>(
        pageAllocUncleared(static_cast<size_t>(vertexTotal) * sizeof(MeshVertex)));
    // No mesh rather than half of one: the frame then shows no cloth.
    auto releaseMesh = [&] {
        pageRelease(newTriangles);
        pageRelease(newVertices);
        *vertexCount = *triangleCount = 0;
        *triangles = nullptr;
        *vertices = nullptr;
    };
    if (newTriangles == nullptr || newVertices == nullptr) {
        releaseMesh();
        return;
    }

    MeshBuild m{cloth, newVertices, newTriangles, textured, (cloth.rows + bandRows - 1) / bandRows,
                {},    {}};
    const int32_t bands = sheets * m.bandsPerSheet;
    try {
        m.firstRows.resize(3 * static_cast<size_t>(bands) * cloth.columns);
        m.cellRows.resize(12 * static_cast<size_t>(bands) * (cloth.columns - 1));
    } catch (const std::bad_alloc &) {
        releaseMesh();
        return;
    }
    runStepTasks(bands, writeBand, &m);
    runStepTasks(bands, normalsOfBand, &m);
    runStepTasks(bands, smoothBand, &m);
    runStepTasks(sheets, smoothSheetOnward, &m);

    *vertexCount = vertexTotal;
    *triangleCount = triangleTotal;
    *triangles = newTriangles;
    *vertices = newVertices;
}
