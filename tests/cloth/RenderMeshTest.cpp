// The render mesh: counts, triangles, texture coordinates and vertex normals.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "platform/PageAlloc.h"
#include "tests/cloth/TestCloth.h"

namespace {
// Owns the two arrays that buildRenderMesh hands back and gives them to pageRelease at the end of
// the scope. The counts start at -1, so a count that was never written cannot pass for an empty
// mesh.
struct Mesh {
    int32_t vertexCount = -1, triangleCount = -1;
    MeshTriangle *triangles = nullptr;
    MeshVertex *vertices = nullptr;
    Mesh(const ClothState &cloth, uint8_t textured) {
        buildRenderMesh(cloth, &vertexCount, &triangleCount, &triangles, &vertices, textured);
    }
    ~Mesh() {
        pageRelease(triangles);
        pageRelease(vertices);
    }
};

float lengthOf(const MeshVertex &v) {
    return sqrtf(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz);
}
}  // namespace

TEST(ClothRenderMesh, SmallestSheetHasTwoTriangles) {
    ClothSetup setup;
    setup.columns = setup.rows = 2;
    TestCloth sheet(setup);
    ClothState &cloth = sheet.cloth;
    Mesh mesh(cloth, 0);
    ASSERT_EQ(mesh.vertexCount, 4);
    ASSERT_EQ(mesh.triangleCount, 2);
    const MeshTriangle &t0 = mesh.triangles[0], &t1 = mesh.triangles[1];
    // Nodes 0 and 1 are the bottom row, 2 and 3 the top. The cell is split along the edge from 1
    // to 2, which both triangles share and which crosses the diagonal link from 0 to 3.
    EXPECT_TRUE(t0.a == 0 && t0.b == 2 && t0.c == 1 && t0.reserved == 0 && t0.flags == 0);
    EXPECT_TRUE(t1.a == 1 && t1.b == 2 && t1.c == 3 && t1.reserved == 0 && t1.flags == 0);

    setup.twoSheets = true;
    TestCloth halves(setup);
    Mesh two(halves.cloth, 0);
    ASSERT_EQ(two.vertexCount, 8);
    ASSERT_EQ(two.triangleCount, 4);
    const MeshTriangle &t3 = two.triangles[3];
    // The last triangle of the second sheet is t1 with 4 added to each corner. Four triangles in
    // all leave none to bridge the sheets.
    EXPECT_TRUE(t3.a == 5 && t3.b == 6 && t3.c == 7);
}

TEST(ClothRenderMesh, VerticesAreScaledAndTexturedOnlyWhenAsked) {
    ClothSetup setup;
    setup.columns = 10, setup.rows = 8;
    TestCloth sheet(setup);
    ClothState &cloth = sheet.cloth;
    // The scales are set before either mesh is built, since the build takes them from the cloth.
    cloth.renderScaleX = 2.0f, cloth.renderScaleY = 3.0f;
    Mesh textured(cloth, 1);
    {
        // Untextured, the grid's coordinates are still there for an export; only the flag is off.
        Mesh plain(cloth, 0);
        for (int32_t k = 0; k < plain.vertexCount; ++k) {
            const MeshVertex &v = plain.vertices[k], &t = textured.vertices[k];
            EXPECT_TRUE(v.textured == 0 && v.u == t.u && v.v == t.v) << k;
        }
        // The top right node, placed at (2.5, -2.5, 1), comes out with x doubled, y tripled and z
        // doubled.
        const MeshVertex &corner = plain.vertices[sheet.index(0, 7, 9)];
        EXPECT_EQ(corner.x, 5.0f);
        EXPECT_EQ(corner.y, -7.5f);
        EXPECT_EQ(corner.z, 2.0f);
    }
    const MeshVertex &v = textured.vertices[sheet.index(0, 3, 4)];
    EXPECT_EQ(v.textured, 1);
    // Column 4 of 10 gives 0.41, and row 3 of 8 gives 0.615, so v falls as rows go up. The
    // comparison is exact: 0.01 and 0.99 are doubles, and the sum must be narrowed to float only
    // at the end to round alike.
    EXPECT_EQ(v.u, static_cast<float>(4.0f / 10 + 0.01));
    EXPECT_EQ(v.v, static_cast<float>(0.99 - 3.0f / 8));
    EXPECT_FLOAT_EQ(textured.vertices[0].v, 0.99f);  // bottom row

    setup.twoSheets = true;
    TestCloth halves(setup);
    Mesh two(halves.cloth, 1);
    EXPECT_EQ(two.vertices[halves.index(0, 2, 4)].u, static_cast<float>(4 * 0.5f / 10 + 0.01));
    // Each half takes half the texture's width. Column 4 gives 0.21 in the first sheet and 0.7 in
    // the second, which has 0.5 added and no 0.01 margin. Its last column reaches 0.95, still
    // below 1.
    EXPECT_EQ(two.vertices[halves.index(1, 2, 4)].u, 4 * 0.5f / 10 + 0.5f);
    EXPECT_LT(two.vertices[halves.index(1, 2, 9)].u, 1.0f);
}

TEST(ClothRenderMesh, FlatSheetHasUnitNormalsAlongZ) {
    for (bool twoSheets : {false, true}) {
        ClothSetup setup;
        setup.twoSheets = twoSheets;
        setup.columns = 12, setup.rows = 9;
        TestCloth sheet(setup);
        ClothState &cloth = sheet.cloth;
        Mesh mesh(cloth, 0);
        for (int32_t k = 0; k < mesh.vertexCount; ++k) {
            const MeshVertex &v = mesh.vertices[k];
            SCOPED_TRACE(k);
            EXPECT_NEAR(v.nz, 1.0f, 1e-6f);
            EXPECT_NEAR(v.nx, 0.0f, 1e-6f);
            EXPECT_NEAR(v.ny, 0.0f, 1e-6f);
            // The bottom left and top right corners belong to a single triangle, a node inside the
            // sheet to six.
            EXPECT_GE(v.normalCount, 1);
            EXPECT_LE(v.normalCount, 6);
        }
    }
}

// The middle vertex of a 3 x 3 tent shares six triangles: the drape keeps their plain average
// (shorter than 1), the other variants a running average renormalised after every face.
TEST(ClothRenderMesh, DrapeAveragesVertexNormalsOthersNormalise) {
    ClothSetup setup;
    setup.columns = setup.rows = 3;
    TestCloth sheet(setup);
    ClothState &cloth = sheet.cloth;
    for (int32_t i = 0; i < 3; ++i) sheet.at(0, i, 1).z = 2.0f;  // a ridge down the middle
    for (uint8_t normalise : {0, 1}) {
        SCOPED_TRACE(int(normalise));
        cloth.normaliseVertexNormals = normalise;
        // Normals and counts must start at zero, because addFaceNormal adds to what the vertex
        // already holds. Calling it directly also keeps the smoothing passes out of the result.
        MeshVertex vertices[9] = {};
        for (int32_t k = 0; k < 9; ++k)
            vertices[k].x = cloth.current[k].x, vertices[k].y = cloth.current[k].y,
            vertices[k].z = cloth.current[k].z;
        MeshTriangle triangles[8];
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t j = 0; j < 2; ++j) {
                // Here n is the lower left node of a cell and t the cell's number. Each cell is
                // split into the same two triangles as in the smallest sheet above.
                const int32_t n = i * 3 + j, t = i * 2 + j;
                triangles[2 * t] = MeshTriangle{n, n + 3, n + 1, 0, 0};
                triangles[2 * t + 1] = MeshTriangle{n + 1, n + 3, n + 4, 0, 0};
            }
        float sum[3] = {0, 0, 0};
        int faces = 0;
        for (const MeshTriangle &t : triangles) {
            const int32_t before = vertices[4].normalCount;
            MeshVertex lone[9];
            // With the count back at zero the earlier average has no weight, so each corner of the
            // copy receives this face's normal by itself.
            for (int32_t k = 0; k < 9; ++k) lone[k] = vertices[k], lone[k].normalCount = 0;
            addFaceNormal(cloth, t, lone);  // the unit face normal alone
            addFaceNormal(cloth, t, vertices);
            // An unchanged count means the face does not touch the middle vertex. That holds for
            // (0, 3, 1) and (5, 7, 8), which leaves six of the eight.
            if (vertices[4].normalCount == before) continue;
            sum[0] += lone[4].nx, sum[1] += lone[4].ny, sum[2] += lone[4].nz, ++faces;
        }
        ASSERT_EQ(faces, 6);
        const MeshVertex &middle = vertices[4];
        if (normalise) {
            EXPECT_NEAR(lengthOf(middle), 1.0f, 1e-6f);
        } else {
            EXPECT_NEAR(middle.nx, sum[0] / 6, 1e-6f);
            EXPECT_NEAR(middle.ny, sum[1] / 6, 1e-6f);
            EXPECT_NEAR(middle.nz, sum[2] / 6, 1e-6f);
            // Three faces lean left and three right, with normals of about (-0.37, 0, 0.93) and
            // (0.37, 0, 0.93). The x parts cancel, so the plain average is only about 0.93 long.
            EXPECT_LT(lengthOf(middle), 0.99f);
        }
    }
    cloth.normaliseVertexNormals = 1;
}

// A mesh of many rows is built in bands on the step's threads; every vertex must come out with
// the bits of one sweep over all triangles followed by both smoothing passes over each sheet.
// Uneven heights, so that no two faces share a normal and a vertex taking its faces in another
// order, or its neighbour's normal from the wrong pass, would differ.
TEST(ClothRenderMesh, BandsGiveTheBitsOfOneSweep) {
    struct Case {
        int32_t columns, rows;
        bool twoSheets;
        uint8_t normalise;
    };
    // The 5 x 65 case is the one that takes the plain average. With two columns every vertex lies
    // on a side edge, so none has neighbours on both sides.
    for (const Case c : {Case{37, 150, false, 1}, Case{23, 129, true, 1}, Case{5, 65, true, 0},
                         Case{2, 200, false, 1}, Case{400, 200, true, 1}}) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows << " two " << c.twoSheets);
        ClothSetup setup;
        setup.columns = c.columns, setup.rows = c.rows, setup.twoSheets = c.twoSheets;
        TestCloth sheet(setup);
        ClothState &cloth = sheet.cloth;
        cloth.normaliseVertexNormals = c.normalise;
        for (int32_t k = 0; k < cloth.nodeCount; ++k)
            cloth.current[k].z = sinf(0.37f * float(k)) + 0.2f * cosf(1.3f * float(k % 17));
        Mesh mesh(cloth, 1);
        ASSERT_NE(mesh.vertices, nullptr);

        // Starting from a copy gives the reference the same positions and texture coordinates, so
        // the byte comparison below can differ only in what is recomputed: normals and counts.
        std::vector<MeshVertex> reference(mesh.vertices, mesh.vertices + mesh.vertexCount);
        for (MeshVertex &v : reference) v.nx = v.ny = v.nz = 0, v.normalCount = 0;
        for (int32_t t = 0; t < mesh.triangleCount; ++t)
            addFaceNormal(cloth, mesh.triangles[t], reference.data());
        const int32_t sheets = c.twoSheets ? 2 : 1;
        // Smoothing waits until every face has been added, and it takes one sheet at a time, so
        // normals do not blend from one sheet into the other.
        for (int32_t s = 0; s < sheets; ++s)
            smoothSheetNormals(cloth, reference.data() + s * c.columns * c.rows);
        for (int32_t k = 0; k < mesh.vertexCount; ++k) {
            ASSERT_EQ(memcmp(&mesh.vertices[k], &reference[size_t(k)], sizeof(MeshVertex)), 0)
                << "vertex " << k << ": " << mesh.vertices[k].nx << " against "
                << reference[size_t(k)].nx;
        }
    }
}
