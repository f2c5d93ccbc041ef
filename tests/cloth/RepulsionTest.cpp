// Neighbour repulsion: the radius, the pushes of one sweep, the grid window and the switch.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "tests/cloth/TestCloth.h"

namespace {
ClothSetup freeSheet(int32_t columns, int32_t rows) {
    ClothSetup setup;
    setup.columns = columns, setup.rows = rows;
    setup.fixation = FixationFree;
    setup.collisionMode = 2;
    return setup;
}

void moveTo(ClothNode &node, float x, float y, float z) {
    node.x = x, node.y = y, node.z = z;
}

float distance(const ClothNode &a, const ClothNode &b) {
    return sqrtf((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// 1.5 times the larger grid spacing of the whole extent.
float radiusOf(int32_t columns, int32_t rows) {
    return 1.5f * fmaxf(5.0f / (columns - 1), 5.0f / (rows - 1));
}
}  // namespace

TEST(ClothRepulsion, RadiusIsOneAndAHalfSpacings) {
    EXPECT_NEAR(radiusOf(40, 40), 0.1923f, 1e-4f);
    for (float gap : {0.999f, 1.0f}) {  // just inside is pushed, exactly R is not
        SCOPED_TRACE(gap);
        TestCloth sheet(freeSheet(40, 40));
        const float r = radiusOf(40, 40);
        ClothNode &a = sheet.at(0, 0, 0), &b = sheet.at(0, 39, 39);
        moveTo(a, 50, 50, 50);
        moveTo(b, 50 + gap * r, 50, 50);
        repelSweep(sheet.cloth);
        EXPECT_EQ(a.x == 50.0f, gap == 1.0f);
    }
    // Two columns over 41 rows: spacings 5 and 0.125 give R = 7.5, so in the placed sheet every
    // node is pushed away from the nodes more than four rows from it.
    TestCloth narrow(freeSheet(2, 41));
    const ClothNode placed = narrow.at(0, 0, 0);
    repelNeighbours(narrow.cloth, 0);
    EXPECT_GT(narrow.at(0, 0, 0).y, placed.y + 1.0f);
}

TEST(ClothRepulsion, CloseFreePairEndsOneRadiusApart) {
    TestCloth sheet(freeSheet(20, 20));
    const float r = radiusOf(20, 20);
    ClothNode &low = sheet.at(0, 0, 0), &high = sheet.at(0, 19, 19);
    moveTo(low, 30, 40, 50);
    moveTo(high, 30 + 0.4f * r, 40, 50);
    repelSweep(sheet.cloth);
    EXPECT_NEAR(distance(low, high), r, 1e-5f);
    EXPECT_NEAR(low.x, 30 - 0.6f * r, 1e-5f);  // the lower index moves first, along the line
    EXPECT_EQ(low.y, 40.0f);
    EXPECT_EQ(low.z, 50.0f);
    EXPECT_NEAR(high.x, 30 + 0.4f * r, 1e-5f);  // and the pair is already apart for the other
}

TEST(ClothRepulsion, PinnedNodeStaysAndItsFreeNeighbourTakesTheWholePush) {
    TestCloth sheet(freeSheet(20, 20));
    const float r = radiusOf(20, 20);
    ClothNode &pinned = sheet.at(0, 0, 0), &free = sheet.at(0, 19, 19);
    pinned.w = 0.0f;
    moveTo(pinned, 30, 40, 50);
    moveTo(free, 30, 40 - 0.4f * r, 50);
    repelSweep(sheet.cloth);
    EXPECT_TRUE(pinned.x == 30.0f && pinned.y == 40.0f && pinned.z == 50.0f);
    EXPECT_NEAR(free.y, 40 - r, 1e-5f);
}

TEST(ClothRepulsion, CoincidingAndNearlyCoincidingNodes) {
    TestCloth sheet(freeSheet(20, 20));
    const float r = radiusOf(20, 20);
    ClothNode &a = sheet.at(0, 0, 0), &b = sheet.at(0, 19, 19);
    moveTo(a, 30, 40, 50);
    moveTo(b, 30, 40, 50);
    repelSweep(sheet.cloth);
    EXPECT_TRUE(a.x == 30.0f && b.x == 30.0f && a.y == 40.0f && b.y == 40.0f);

    // Closer than 0.0001: the raw difference is not normalised, so the move is tiny.
    const float gap = 0.00005f;
    moveTo(b, 30 + gap, 40, 50);
    repelSweep(sheet.cloth);
    EXPECT_NEAR(a.x, 30 - (r - gap) * gap, 1e-6f);
    EXPECT_LT(fabsf(a.x - 30), r * 0.0001f);
}

TEST(ClothRepulsion, NodesWithinTheGridWindowAreNeverRepelled) {
    struct Case {
        const char *name;
        bool twoSheets;
        int32_t sheetA, rowA, columnA, sheetB, rowB, columnB;
        bool repelled;
    };
    const Case cases[] = {
        {"four rows and columns apart", false, 0, 0, 0, 0, 4, 4, false},
        {"five rows apart", false, 0, 0, 0, 0, 5, 0, true},
        {"five columns apart", false, 0, 3, 0, 0, 3, 5, true},
        {"the corners where the sheets touch", true, 0, 9, 9, 1, 0, 0, false},
        {"the same node of both sheets", true, 0, 0, 0, 1, 0, 0, true},
        {"across the seam, within four grid rows", true, 0, 8, 9, 1, 2, 1, false},
        {"across the seam, five grid rows apart", true, 0, 7, 9, 1, 2, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClothSetup setup = freeSheet(10, 10);
        setup.twoSheets = c.twoSheets;
        TestCloth cloth10(setup);
        ClothNode &a = cloth10.at(c.sheetA, c.rowA, c.columnA);
        ClothNode &b = cloth10.at(c.sheetB, c.rowB, c.columnB);
        moveTo(a, 30, 40, 50);
        moveTo(b, 30, 40, 50.01f);
        repelSweep(cloth10.cloth);
        EXPECT_EQ(distance(a, b) > 0.02f, c.repelled);
    }
}

// A sheet folded onto itself: only collision mode 2 pushes the folds apart.
TEST(ClothRepulsion, OnlyModeTwoRepels) {
    std::vector<ClothNode> results[3];
    for (uint8_t mode : {0, 1, 2}) {
        ClothSetup setup = freeSheet(20, 20);
        setup.collisionMode = mode;
        TestCloth sheet(setup);
        for (int32_t i = 10; i < 20; ++i)
            for (int32_t j = 0; j < 20; ++j) {
                const ClothNode mirror = sheet.at(0, 19 - i, j);
                for (ClothNode *buffer : {sheet.cloth.current, sheet.cloth.previous})
                    moveTo(buffer[sheet.index(0, i, j)], mirror.x, mirror.y, 1.05f);
            }
        simulationStep(sheet.cloth);
        results[mode].assign(sheet.cloth.current, sheet.cloth.current + sheet.cloth.nodeCount);
    }
    const size_t bytes = results[0].size() * sizeof(ClothNode);
    EXPECT_EQ(memcmp(results[0].data(), results[1].data(), bytes), 0);
    EXPECT_NE(memcmp(results[1].data(), results[2].data(), bytes), 0);
}
