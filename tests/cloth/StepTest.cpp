// The time step: rest, falling, pinning, the exchange of the position buffers, tie-point motion
// and link relaxation.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "tests/cloth/TestCloth.h"

namespace {
bool samePositions(const ClothNode *a, const ClothNode *b) {
    return memcmp(a, b, cloth.nodeCount * sizeof(ClothNode)) == 0;
}

// Distance in units in the last place of 2.5, the largest coordinate of a placed sheet.
float ulpsOfExtent(float a, float b) {
    return fabsf(a - b) / ldexpf(1.0f, -22);
}
}  // namespace

TEST(ClothStep, ClothAtRestWithoutGravityOrWindStaysAtRest) {
    for (int32_t size : {41, 40}) {
        SCOPED_TRACE(size);
        ClothSetup setup;
        setup.columns = setup.rows = size;
        setup.gravity = 0.0f;
        setup.collisionMode = 2;
        TestCloth sheet(setup);
        runSteps(12);
        float worst = 0.0f;
        for (int32_t k = 0; k < cloth.nodeCount; ++k) {
            const ClothNode &now = cloth.current[k], &placed = cloth.initialPositions[k];
            worst = fmaxf(
                worst, fmaxf(ulpsOfExtent(now.x, placed.x),
                             fmaxf(ulpsOfExtent(now.y, placed.y), ulpsOfExtent(now.z, placed.z))));
        }
        // 5/40 is exact in float32, so placed distances equal the rest lengths exactly; 5/39 is
        // not, and placed distances and rest lengths round differently.
        if (size == 41)
            EXPECT_EQ(worst, 0.0f);
        else
            EXPECT_LE(worst, 4.0f);
    }
}

TEST(ClothStep, PinnedNodesNeverMove) {
    for (int mode = FixationFree; mode <= FixationAllSolid; ++mode) {
        SCOPED_TRACE(mode);
        ClothSetup setup;
        setup.columns = setup.rows = 12;
        setup.fixation = static_cast<uint8_t>(mode);
        setup.weight = 2.15f;
        setup.windForce = 100.0f;
        setup.collisionMode = 2;
        TestCloth sheet(setup);
        runSteps(25);
        int32_t pinned = 0;
        bool moved = false;
        for (int32_t k = 0; k < cloth.nodeCount; ++k) {
            const ClothNode &now = cloth.current[k], &placed = cloth.initialPositions[k];
            if (placed.w != 0.0f) {
                moved = moved || now.x != placed.x;
                continue;
            }
            ++pinned;
            EXPECT_TRUE(now.x == placed.x && now.y == placed.y && now.z == placed.z)
                << "pinned node " << k << " moved";
        }
        EXPECT_EQ(pinned == 0, mode == FixationFree);
        EXPECT_TRUE(moved);
    }
}

TEST(ClothStep, FreeClothFallsUnderGravity) {
    ClothSetup setup;
    setup.fixation = FixationFree;
    TestCloth sheet(setup);
    const int32_t steps = 10;
    runSteps(steps);
    // Verlet from rest: b * F * n(n+1)/2 with b = w * 0.0025^2 and F = 2 * gravity.
    const float expected = 10 * 0.0025f * 0.0025f * 2 * 9.8f * steps * (steps + 1) / 2;
    const ClothNode &middle = sheet.at(0, 20, 20);
    EXPECT_NEAR(middle.y - cloth.initialPositions[sheet.index(0, 20, 20)].y, expected,
                0.01f * expected);
}

TEST(ClothStep, CurrentAlternatesAndContinuesFromTheRightBuffer) {
    ClothSetup setup = theatreDefaults();
    setup.columns = setup.rows = 10;
    TestCloth halves(setup);
    const std::vector<ClothNode> placedNormals = halves.normals;
    EXPECT_EQ(cloth.current, cloth.positionsA);
    runSteps(1);
    EXPECT_EQ(cloth.current, cloth.positionsB);
    EXPECT_EQ(cloth.previous, cloth.positionsA);
    runSteps(2);
    EXPECT_EQ(cloth.current, cloth.positionsB);

    const std::vector<ClothNode> a = halves.positionsA, b = halves.positionsB;
    runSteps(0);
    runSteps(-3);
    EXPECT_TRUE(samePositions(a.data(), cloth.positionsA) &&
                samePositions(b.data(), cloth.positionsB));

    // Five steps at once, or three then two more from wherever `current` was left.
    resetAndPreroll(5);
    const std::vector<ClothNode> straight(cloth.current, cloth.current + cloth.nodeCount);
    resetAndPreroll(3);
    EXPECT_EQ(cloth.current, cloth.positionsB);
    runSteps(2);
    EXPECT_TRUE(samePositions(straight.data(), cloth.current));

    resetAndPreroll(0);
    EXPECT_EQ(cloth.current, cloth.positionsA);
    EXPECT_TRUE(samePositions(cloth.initialPositions, cloth.positionsA));
    EXPECT_TRUE(samePositions(cloth.initialPositions, cloth.positionsB));
    EXPECT_TRUE(samePositions(placedNormals.data(), cloth.normals));  // fresh, not the last step's
}

TEST(ClothStep, TieOffsetCases) {
    struct Case {
        float s, g;
        int32_t j;
        float d, e;
    };
    // 40 columns: half 20, divisions by 40.
    const Case cases[] = {{0.3f, 0.0f, 10, 0.3f, -0.3f},   {-0.3f, 0.0f, 10, -0.3f, 0.3f},
                          {0.0f, 0.2f, 10, 0.1f, 0.1f},    {0.0f, 0.2f, 30, -0.1f, -0.1f},
                          {0.3f, 0.2f, 10, 0.45f, -0.35f}, {-0.3f, 0.2f, 10, -0.35f, 0.45f},
                          {0.0f, 0.0f, 10, 0.0f, -0.0f}};
    cloth.columns = 40;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " " << c.g << " " << c.j);
        cloth.motionSpeed = c.s, cloth.foldingSpeed = c.g;
        float d = NAN, e = NAN;
        tieOffset(20.0f, c.j, &d, &e);
        EXPECT_FLOAT_EQ(d, c.d);
        EXPECT_FLOAT_EQ(e, c.e);
    }
}

// Each tie column moves once per step, also the last one when the spacing lands on it (41).
TEST(ClothStep, TiePointsOfTheTopRowMoveOncePerStep) {
    for (int32_t columns : {40, 41}) {
        SCOPED_TRACE(columns);
        ClothSetup setup = theatreDefaults();
        setup.columns = columns;
        setup.motionSpeed = 0.01f;
        setup.foldingSpeed = 0.0f;
        setup.collisionMode = 1;
        TestCloth halves(setup);
        runSteps(3);
        const int32_t top = cloth.rows - 1;
        const int32_t spacing = tieSpacing(columns);
        for (int32_t j = 0; j < columns; ++j) {
            if (j % spacing != 0 && j != columns - 1) continue;
            SCOPED_TRACE(j);
            EXPECT_NEAR(halves.at(0, top, j).x - cloth.initialPositions[halves.index(0, top, j)].x,
                        -0.03f, 1e-6f);
            EXPECT_NEAR(halves.at(1, top, j).x - cloth.initialPositions[halves.index(1, top, j)].x,
                        0.03f, 1e-6f);
        }
    }
    // One driven sheet with no speed and no folding: the tie points stay.
    ClothSetup still;
    still.motionEnabled = 1;
    TestCloth tableau(still);
    runSteps(3);
    for (int32_t j : {0, 7, 39})
        EXPECT_EQ(tableau.at(0, 39, j).x, cloth.initialPositions[tableau.index(0, 39, j)].x);
}

TEST(ClothStep, RelaxationRestoresOneLinkAndSkipsDegenerateOnes) {
    struct Case {
        const char *name;
        ClothNode a, b;
        ClothNode expectedA, expectedB;
    };
    const Case cases[] = {
        {"pinned and free", {0, 0, 0, 0}, {3, 0, 0, 1}, {0, 0, 0, 0}, {1, 0, 0, 1}},
        {"two free", {0, 0, 0, 2}, {0, 3, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 2}},
        {"coinciding", {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"both pinned", {0, 0, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 0}, {0, 0, 3, 0}},
    };
    ClothNode nodes[2];
    ClothLink link{0, 4, 1.0f};
    cloth.current = nodes;
    cloth.links = &link;
    cloth.linkCount = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nodes[0] = c.a, nodes[1] = c.b;
        relaxLinks();
        for (int end = 0; end < 2; ++end) {
            const ClothNode &got = nodes[end], &want = end == 0 ? c.expectedA : c.expectedB;
            EXPECT_FLOAT_EQ(got.x, want.x);
            EXPECT_FLOAT_EQ(got.y, want.y);
            EXPECT_FLOAT_EQ(got.z, want.z);
            EXPECT_EQ(got.w, want.w);
        }
    }
}
