// Simulation normals of placed and degenerate sheets.
#include <gtest/gtest.h>
#include <math.h>

#include "tests/cloth/TestCloth.h"

namespace {
ClothNode normalOf(const ClothState &cloth, int32_t sheet, int32_t row, int32_t column) {
    return cloth.normals[sheet * cloth.columns * cloth.rows + row * cloth.columns + column];
}
}  // namespace

TEST(ClothNormals, FlatSheetHasTheLeftEdgeBiasAndTheCornerOffset) {
    TestCloth sheet(ClothSetup{});
    ClothState &cloth = sheet.cloth;
    const ClothNode bottom = normalOf(cloth, 0, 0, 0);
    EXPECT_EQ(bottom.x, 0.0f);
    EXPECT_NEAR(bottom.y, -0.49191f, 5e-6f);
    EXPECT_NEAR(bottom.z, 0.50809f, 5e-6f);
    const ClothNode below = normalOf(cloth, 0, 38, 0);
    EXPECT_EQ(below.x, 0.0f);
    EXPECT_NEAR(below.y, -0.60345f, 5e-6f);
    EXPECT_NEAR(below.z, 0.39655f, 5e-6f);
    const ClothNode corner = normalOf(cloth, 0, 39, 0);
    EXPECT_EQ(corner.x, below.x + 0.25f);
    EXPECT_EQ(corner.y, below.y - 0.25f);
    EXPECT_EQ(corner.z, below.z - 0.25f);
    // The sweep averages with the node below and the node to the left, so the bias fades to the
    // right; far from the left edge the flat sheet faces +z.
    const ClothNode left = normalOf(cloth, 0, 1, 0), below1 = normalOf(cloth, 0, 0, 1);
    EXPECT_EQ(normalOf(cloth, 0, 1, 1).y, (0.0f + below1.y + left.y) / 3);
    EXPECT_EQ(normalOf(cloth, 0, 1, 1).z, (1.0f + below1.z + left.z) / 3);
    EXPECT_GT(normalOf(cloth, 0, 20, 39).z, 0.99f);
    EXPECT_LT(normalOf(cloth, 0, 20, 1).y, normalOf(cloth, 0, 20, 2).y);
    for (int32_t j = 1; j < 40; ++j) {
        SCOPED_TRACE(j);
        const ClothNode n = normalOf(cloth, 0, 0, j);
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.y, 0.0f);
        EXPECT_EQ(n.z, 1.0f);
    }
}

TEST(ClothNormals, BothHalfSheetsGetTheSameNormals) {
    ClothSetup setup;
    setup.twoSheets = true;
    TestCloth halves(setup);
    ClothState &cloth = halves.cloth;
    for (int32_t i = 0; i < cloth.rows; ++i)
        for (int32_t j = 0; j < cloth.columns; ++j) {
            SCOPED_TRACE(testing::Message() << i << ", " << j);
            const ClothNode left = normalOf(cloth, 0, i, j), right = normalOf(cloth, 1, i, j);
            // The halves' x coordinates round differently, so their face vectors differ in the
            // last bits.
            EXPECT_NEAR(left.x, right.x, 1e-6f);
            EXPECT_NEAR(left.y, right.y, 1e-6f);
            EXPECT_NEAR(left.z, right.z, 1e-6f);
        }
    EXPECT_EQ(normalOf(cloth, 1, 0, 0).y, normalOf(cloth, 0, 0, 0).y);
    EXPECT_LT(normalOf(cloth, 1, 0, 0).y, -0.4f);  // sheet 2 has the bias at its own column 0
}

// Every node on one point, or every node on one line: all face vectors are zero.
TEST(ClothNormals, DegenerateSheetsKeepFiniteNormals) {
    for (bool collinear : {false, true}) {
        SCOPED_TRACE(collinear ? "on a line" : "on a point");
        ClothSetup setup;
        setup.columns = 7, setup.rows = 5;
        TestCloth sheet(setup);
        ClothState &cloth = sheet.cloth;
        for (int32_t k = 0; k < cloth.nodeCount; ++k) {
            cloth.current[k].x = collinear ? 0.25f * k : 1.0f;
            cloth.current[k].y = collinear ? 0.5f * k : 1.0f;
            cloth.current[k].z = 1.0f;
        }
        updateAllNormals(cloth);
        for (int32_t k = 0; k < cloth.nodeCount; ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(isfinite(cloth.normals[k].x) && isfinite(cloth.normals[k].y) &&
                        isfinite(cloth.normals[k].z));
        }
        // The bottom row's zero face vector stays zero: no wind, no air resistance there.
        EXPECT_EQ(normalOf(cloth, 0, 0, 3).z, 0.0f);
        // Left edge: the bias alone, scaled to L1 length 1.
        EXPECT_NEAR(fabsf(normalOf(cloth, 0, 2, 0).y) + fabsf(normalOf(cloth, 0, 2, 0).z), 1.0f,
                    1e-6f);
    }
}
