// The time step: rest, falling, pinning, the exchange of the position buffers, tie-point motion
// and link relaxation.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "platform/PageAlloc.h"
#include "tests/cloth/TestCloth.h"

namespace {
// Compares raw bytes, so w counts as well as x, y and z, and 0.0 differs from -0.0. The tests that
// use it ask for the same bits, not for near values.
bool samePositions(const ClothState &cloth, const ClothNode *a, const ClothNode *b) {
    return memcmp(a, b, cloth.nodeCount * sizeof(ClothNode)) == 0;
}

// Distance in units in the last place of 2.5, the largest coordinate of a placed sheet.
float ulpsOfExtent(float a, float b) {
    // 2.5 lies between 2 and 4, where neighbouring floats are 2^-22 apart. That one step is used
    // for small coordinates too, although their own spacing is finer.
    return fabsf(a - b) / ldexpf(1.0f, -22);
}
}  // namespace

TEST(ClothStep, ClothAtRestWithoutGravityOrWindStaysAtRest) {
    // 41 nodes leave 40 gaps across the sheet and 40 nodes leave 39, which decides how strict the
    // check at the end of the loop can be.
    for (int32_t size : {41, 40}) {
        SCOPED_TRACE(size);
        ClothSetup setup;
        setup.columns = setup.rows = size;
        // Wind force is already 0 by default, so clearing gravity leaves no outside force.
        // Movement could then come only from rounding, the links or the collision handling.
        setup.gravity = 0.0f;
        setup.collisionMode = 2;
        TestCloth sheet(setup);
        ClothState &cloth = sheet.cloth;
        runSteps(cloth, 12);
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
        ClothState &cloth = sheet.cloth;
        runSteps(cloth, 25);
        // The two tallies keep the test from passing on nothing: some node must be pinned in each
        // mode but the free one, and some free node must have moved in x.
        int32_t pinned = 0;
        bool moved = false;
        for (int32_t k = 0; k < cloth.nodeCount; ++k) {
            const ClothNode &now = cloth.current[k], &placed = cloth.initialPositions[k];
            // The snapshot's w is the node's weight after the fixation was applied, and 0 marks a
            // pinned node. Free nodes are skipped here, since they are expected to move.
            if (placed.w != 0.0f) {
                moved = moved || now.x != placed.x;
                continue;
            }
            ++pinned;
            // Exact equality is intended: a pinned node must keep its placed coordinates, not
            // return to them within a tolerance after the wind and the links have pulled on it.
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
    ClothState &cloth = sheet.cloth;
    const int32_t steps = 10;
    // A free sheet falls as a whole, so the links stay at their rest lengths and should not
    // disturb the sum.
    runSteps(cloth, steps);
    // Verlet from rest: b * F * n(n+1)/2 with b = w * 0.0025^2 and F = 2 * gravity.
    const float expected = 10 * 0.0025f * 0.0025f * 2 * 9.8f * steps * (steps + 1) / 2;
    // Gravity adds to y, so falling means a larger y. With b = 6.25e-5, F = 19.6 and 10 steps the
    // fall is 0.001225 * 55 = 0.0674, and the tolerance is one percent of that.
    const ClothNode &middle = sheet.at(0, 20, 20);
    EXPECT_NEAR(middle.y - cloth.initialPositions[sheet.index(0, 20, 20)].y, expected,
                0.01f * expected);
}

TEST(ClothStep, CurrentAlternatesAndContinuesFromTheRightBuffer) {
    ClothSetup setup = theatreDefaults();
    setup.columns = setup.rows = 10;
    TestCloth halves(setup);
    ClothState &cloth = halves.cloth;
    // Taken right after the constructor's reset, before a step can change the normals, to compare
    // with the normals of a later reset.
    const std::vector<ClothNode> placedNormals(cloth.normals, cloth.normals + cloth.nodeCount);
    EXPECT_EQ(cloth.current, cloth.positionsA);
    runSteps(cloth, 1);
    EXPECT_EQ(cloth.current, cloth.positionsB);
    EXPECT_EQ(cloth.previous, cloth.positionsA);
    // One step and two more make three. An odd total since the reset leaves the newest positions
    // in positionsB, an even one in positionsA.
    runSteps(cloth, 2);
    EXPECT_EQ(cloth.current, cloth.positionsB);

    // Both buffers are copied, because a step count of zero or less must leave the previous
    // positions alone as well as the current ones.
    const std::vector<ClothNode> a(cloth.positionsA, cloth.positionsA + cloth.nodeCount);
    const std::vector<ClothNode> b(cloth.positionsB, cloth.positionsB + cloth.nodeCount);
    runSteps(cloth, 0);
    runSteps(cloth, -3);
    EXPECT_TRUE(samePositions(cloth, a.data(), cloth.positionsA) &&
                samePositions(cloth, b.data(), cloth.positionsB));

    // Five steps at once, or three then two more from wherever `current` was left.
    resetAndPreroll(cloth, 5);
    // Read through `current` rather than a fixed buffer: after five steps it is positionsB, and
    // the other buffer holds step four.
    const std::vector<ClothNode> straight(cloth.current, cloth.current + cloth.nodeCount);
    resetAndPreroll(cloth, 3);
    // The next two steps thus start from positionsB. A runSteps that took positionsA as its start
    // would continue from step two and miss the straight run.
    EXPECT_EQ(cloth.current, cloth.positionsB);
    runSteps(cloth, 2);
    EXPECT_TRUE(samePositions(cloth, straight.data(), cloth.current));

    // With no steps to run, the reset alone must fill both buffers from the snapshot. Equal
    // current and previous positions mean zero velocity in Verlet, so leftovers in positionsB
    // would give the cloth a push.
    resetAndPreroll(cloth, 0);
    EXPECT_EQ(cloth.current, cloth.positionsA);
    EXPECT_TRUE(samePositions(cloth, cloth.initialPositions, cloth.positionsA));
    EXPECT_TRUE(samePositions(cloth, cloth.initialPositions, cloth.positionsB));
    EXPECT_TRUE(
        samePositions(cloth, placedNormals.data(), cloth.normals));  // fresh, not the last step's
}

TEST(ClothStep, TieOffsetCases) {
    // s is the motion speed, g the folding speed and j the column; d and e are the two offsets
    // expected for that column.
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
    ClothState cloth = newClothState();
    cloth.columns = 40;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " " << c.g << " " << c.j);
        cloth.motionSpeed = c.s, cloth.foldingSpeed = c.g;
        // NAN equals nothing, so an output that tieOffset leaves unwritten fails the comparison.
        float d = NAN, e = NAN;
        tieOffset(cloth, 20.0f, c.j, &d, &e);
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
        // Without folding each tie point of a sheet moves by the same amount, so one expected
        // value serves the whole row.
        setup.foldingSpeed = 0.0f;
        setup.collisionMode = 1;
        TestCloth halves(setup);
        ClothState &cloth = halves.cloth;
        runSteps(cloth, 3);
        const int32_t top = cloth.rows - 1;
        const int32_t spacing = tieSpacing(cloth, columns);
        for (int32_t j = 0; j < columns; ++j) {
            // Tie columns are the multiples of the spacing and also the last column. When the last
            // column is itself a multiple it meets both conditions, and moving it for each would
            // double its path.
            if (j % spacing != 0 && j != columns - 1) continue;
            SCOPED_TRACE(j);
            // Three steps of 0.01 carry the first sheet's tie points to -0.03 and the second
            // sheet's to +0.03. A column moved twice per step would show 0.06.
            EXPECT_NEAR(halves.at(0, top, j).x - cloth.initialPositions[halves.index(0, top, j)].x,
                        -0.03f, 1e-6f);
            EXPECT_NEAR(halves.at(1, top, j).x - cloth.initialPositions[halves.index(1, top, j)].x,
                        0.03f, 1e-6f);
        }
    }
    // One driven sheet with no speed and no folding: the tie points stay.
    ClothSetup still;
    // Motion is switched on while both speeds keep their default of 0, so the driving code runs
    // but must add nothing, hence the exact comparison below.
    still.motionEnabled = 1;
    TestCloth tableau(still);
    ClothState &cloth = tableau.cloth;
    runSteps(cloth, 3);
    for (int32_t j : {0, 7, 39})
        EXPECT_EQ(tableau.at(0, 39, j).x, cloth.initialPositions[tableau.index(0, 39, j)].x);
}

TEST(ClothStep, RelaxationRestoresOneLinkAndSkipsDegenerateOnes) {
    struct Case {
        const char *name;
        ClothNode a, b;
        ClothNode expectedA, expectedB;
    };
    // In the first two cases the link is 3 long and should be 1, an excess of 2. A pinned end
    // leaves all of it to the free end, 3 to 1; equal weights take 1 each, giving 1 and 2.
    // Coinciding ends have no direction and a zero length to divide by, and two pinned ends have a
    // weight sum of zero, so both pairs must stay as they are.
    const Case cases[] = {
        {"pinned and free", {0, 0, 0, 0}, {3, 0, 0, 1}, {0, 0, 0, 0}, {1, 0, 0, 1}},
        {"two free", {0, 0, 0, 2}, {0, 3, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 2}},
        {"coinciding", {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"both pinned", {0, 0, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 0}, {0, 0, 3, 0}},
    };
    ClothNode nodes[2];
    // The ends count floats, four to a node, not nodes: offset 4 is the start of nodes[1]. The
    // rest length is 1.
    ClothLink link{0, 4, 1.0f};
    // Relaxation gets just the current positions and the links here; no other buffer is bound.
    ClothState cloth = newClothState();
    cloth.current = nodes;
    cloth.links = &link;
    cloth.linkCount = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nodes[0] = c.a, nodes[1] = c.b;
        relaxLinks(cloth);
        for (int end = 0; end < 2; ++end) {
            const ClothNode &got = nodes[end], &want = end == 0 ? c.expectedA : c.expectedB;
            EXPECT_FLOAT_EQ(got.x, want.x);
            EXPECT_FLOAT_EQ(got.y, want.y);
            EXPECT_FLOAT_EQ(got.z, want.z);
            // The weight shares the node with the coordinates and says whether it is pinned, so
            // moving a node must not alter it.
            EXPECT_EQ(got.w, want.w);
        }
    }
}

// Gravity, wind and air resistance, all but gravity along the normal; then one Verlet step.
TEST(ClothStep, ForcesActAlongTheNormalAndIntegrationIsVerlet) {
    ClothSetup setup;
    setup.columns = setup.rows = 2;
    setup.fixation = FixationLeftCorners;  // nodes 0 and 2 pinned, 1 and 3 free
    TestCloth sheet(setup);
    ClothState &cloth = sheet.cloth;
    cloth.wind[0] = 1, cloth.wind[1] = 2, cloth.wind[2] = 3;
    cloth.windForce = 2;
    for (int32_t k = 0; k < 4; ++k) {
        // A unit vector, since 0.36 + 0.64 = 1, so the products with it below are true lengths
        // along the normal.
        cloth.normals[k] = ClothNode{0.0f, 0.6f, 0.8f, 0.0f};
        // The last step moved every node by -(0.01, 0.02, 0.03).
        cloth.previous[k].x += 0.01f, cloth.previous[k].y += 0.02f, cloth.previous[k].z += 0.03f;
    }
    // Integration writes the new positions over the previous ones and then exchanges the buffers,
    // so both states have to be copied before it runs.
    const std::vector<ClothNode> now(cloth.current, cloth.current + 4);
    const std::vector<ClothNode> before(cloth.previous, cloth.previous + 4);
    accumulateForces(cloth);
    // wind 2 * (1, 2, 3) . N = 7.2, resistance 80 * 0.036 = 2.88, together 10.08 along N.
    for (int32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(cloth.forces[k].x, 0.0f, 1e-5f);
        // Gravity gives y 19.6 and the normal part 6.048, together 25.648, while z gets 8.064.
        // Pinned nodes receive the same forces as free ones; it is integration that holds them.
        EXPECT_NEAR(cloth.forces[k].y, 2 * 9.8f + 10.08f * 0.6f, 1e-4f);
        EXPECT_NEAR(cloth.forces[k].z, 10.08f * 0.8f, 1e-4f);
    }
    integrate(cloth);
    // The step factor of a free node: weight 10 times the squared time step, with the accelerator
    // at 1.
    const float b = 10 * 0.0025f * 0.0025f;
    for (int32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const ClothNode &next = cloth.current[k];
        // Nodes 0 and 2 have a previous position that differs from the current one, so a zero
        // force factor alone would still let them drift by that difference. They must be held
        // outright.
        if (k % 2 == 0) {
            EXPECT_TRUE(next.x == now[k].x && next.y == now[k].y && next.z == now[k].z);
            continue;
        }
        EXPECT_FLOAT_EQ(next.x, 2 * now[k].x - before[k].x + b * cloth.forces[k].x);
        EXPECT_FLOAT_EQ(next.y, 2 * now[k].y - before[k].y + b * cloth.forces[k].y);
        EXPECT_FLOAT_EQ(next.z, 2 * now[k].z - before[k].z + b * cloth.forces[k].z);
    }
}

// The corners of the control ranges: smallest grids, long thin ones, every fixation, extreme
// weights, forces and speeds. Nothing may be written outside a buffer, and the mesh stays whole.
TEST(ClothStep, ControlRangeCornersStayInsideTheBuffers) {
    struct Case {
        int32_t columns, rows;
        bool twoSheets;
        uint8_t fixation, tieFrequency;
        float weight, gravity, windForce, accelerator, motionSpeed, foldingSpeed;
    };
    // The last two rows give the fixation as bare numbers, 0 and 255, and one of them asks for a
    // tie frequency of 9 on three columns with weight 0. Two rows have a negative weight or
    // gravity.
    const Case cases[] = {
        {2, 2, true, FixationTopTied, 1, 10, 9.8f, 0, 1, 0.0025f, 0.0025f},
        {2, 41, false, FixationAllSolid, 3, 10, 9.8f, 200, 1.5f, -1, 1},
        {41, 2, true, FixationAllTied, 2, 100, -1000, 1000, 1.5f, 1, -1},
        {13, 3, false, FixationFree, 3, -1000, 1000, -1000, 0.5f, 0, 1},
        {3, 13, true, 0, 9, 0, 20, 200, 0, -1, 0},
        {9, 6, false, 255, 2, 1000, 20, 200, 1.5f, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.columns << " x " << c.rows << " fixation " << int(c.fixation));
        // Starting from the theatre keeps motion and self-intersection on in each case, the single
        // sheets included.
        ClothSetup setup = theatreDefaults();
        setup.columns = c.columns, setup.rows = c.rows, setup.twoSheets = c.twoSheets;
        setup.fixation = c.fixation, setup.tieFrequency = c.tieFrequency, setup.weight = c.weight;
        setup.gravity = c.gravity, setup.windForce = c.windForce, setup.accelerator = c.accelerator;
        setup.motionSpeed = c.motionSpeed, setup.foldingSpeed = c.foldingSpeed;
        TestCloth sheet(setup);
        ClothState &cloth = sheet.cloth;
        resetAndPreroll(cloth, 8);
        int32_t vertexCount = 0, triangleCount = 0;
        MeshTriangle *triangles = nullptr;
        MeshVertex *vertices = nullptr;
        buildRenderMesh(cloth, &vertexCount, &triangleCount, &triangles, &vertices, 1);
        // Checked after both the steps and the mesh building, so a stray write by either into the
        // node or link guards shows.
        EXPECT_TRUE(sheet.guardsIntact());
        EXPECT_EQ(vertexCount, cloth.nodeCount);
        // Stops the test here, because the loop below would read through a null pointer.
        ASSERT_NE(triangles, nullptr);
        for (int32_t t = 0; t < triangleCount; ++t) {
            const MeshTriangle &tri = triangles[t];
            EXPECT_TRUE(tri.a >= 0 && tri.a < vertexCount && tri.b >= 0 && tri.b < vertexCount &&
                        tri.c >= 0 && tri.c < vertexCount)
                << t;
        }
        // buildRenderMesh hands over both arrays, and the caller gives them back with pageRelease.
        pageRelease(triangles);
        pageRelease(vertices);
    }
}

// Weight 0 or accelerator 0 gives every node b = 0: integration holds it. Relaxation still pulls
// free nodes after moving tie points, unless the weight is 0 and every node counts as pinned.
TEST(ClothStep, ZeroWeightOrAcceleratorHoldsTheCloth) {
    struct Case {
        float weight, accelerator, motionSpeed;
        bool freeNodesMove;
    };
    // The first case moves the tie points but has no free node to follow them, the second has free
    // nodes but nothing that moves, and the third has both.
    const Case cases[] = {{0, 1, 0.01f, false}, {10, 0, 0, false}, {10, 0, 0.01f, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.weight << " " << c.accelerator << " " << c.motionSpeed);
        ClothSetup setup;
        setup.columns = setup.rows = 11;  // spacing 0.5: placed lengths are the rest lengths
        setup.motionEnabled = 1;
        setup.motionSpeed = c.motionSpeed;
        setup.weight = c.weight, setup.accelerator = c.accelerator;
        TestCloth sheet(setup);
        ClothState &cloth = sheet.cloth;
        runSteps(cloth, 5);
        bool moved = false;
        // The top row is left out: its tie points are driven directly and would count as moved
        // even where the rest of the cloth is held.
        for (int32_t i = 0; i + 1 < cloth.rows; ++i)
            for (int32_t j = 0; j < cloth.columns; ++j) {
                const ClothNode &now = sheet.at(0, i, j);
                const ClothNode &placed = cloth.initialPositions[sheet.index(0, i, j)];
                moved = moved || now.x != placed.x || now.y != placed.y || now.z != placed.z;
            }
        EXPECT_EQ(moved, c.freeNodesMove);
        // The driven corner travels 5 * 0.01 = 0.05 even at weight 0 or accelerator 0, since tie
        // motion does not pass through the force factor.
        EXPECT_NEAR(sheet.at(0, 10, 0).x - cloth.initialPositions[sheet.index(0, 10, 0)].x,
                    5 * c.motionSpeed, 1e-6f);
    }
}
