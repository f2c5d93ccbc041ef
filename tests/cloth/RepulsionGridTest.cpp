// The hashed repulsion sweep against the all-pairs sweep, float for float: on fixtures that
// stress the hash, and over many steps of the real simulation (whose sweep is the listed one).
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "cloth/Cloth.h"
#include "cloth/RepulsionGrid.h"
#include "cloth/RepulsionList.h"
#include "cloth/StepThreads.h"
#include "tests/cloth/RepulsionFixtures.h"
#include "tests/cloth/TestCloth.h"

namespace {

struct Sweeps {
    std::vector<ClothNode> expected, actual;
};

// Runs both sweeps `steps` times from the same nodes and compares every byte after each.
void expectSameSweeps(ClothState &cloth, std::vector<ClothNode> start, int steps) {
    Sweeps s{start, start};
    size_t moved = 0;
    for (int step = 0; step < steps; ++step) {
        cloth.current = s.expected.data();
        repelSweep(cloth);
        cloth.current = s.actual.data();
        repelSweepGrid(cloth);
        ASSERT_EQ(0,
                  memcmp(s.expected.data(), s.actual.data(), s.expected.size() * sizeof(ClothNode)))
            << "sweep " << step;
    }
    for (size_t k = 0; k < start.size(); ++k) {
        moved += memcmp(&start[k], &s.expected[k], sizeof(ClothNode)) != 0;
    }
    // A fixture that moves nothing would prove nothing.
    EXPECT_GT(moved, start.size() / 20);
}

const Layout layouts[] = {
    {"one sheet", 24, 30, false},
    {"two sheets", 20, 16, true},
    {"narrow sheet", 2, 41, false},
};

}  // namespace

TEST(RepulsionGrid, FoldedClothsMatchTheAllPairsSweep) {
    BareCloth bare;
    ClothState &cloth = bare.cloth;
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<ClothNode> nodes;
        useLayout(cloth, layout, nodes);
        fold(cloth, nodes, 12345);
        pinEvery(nodes, 11);
        expectSameSweeps(cloth, nodes, 6);
    }
}

TEST(RepulsionGrid, CrumpledClothsWithSpecialNodesMatchTheAllPairsSweep) {
    BareCloth bare;
    ClothState &cloth = bare.cloth;
    for (const Layout &layout : layouts) {
        for (float box : {2.0f, 6.0f}) {
            SCOPED_TRACE(testing::Message() << layout.name << ", box of " << box << " radii");
            std::vector<ClothNode> nodes;
            useLayout(cloth, layout, nodes);
            crumple(cloth, nodes, 777, box);
            pinEvery(nodes, 7);
            addSpecialNodes(cloth, nodes);
            expectSameSweeps(cloth, nodes, 4);
        }
    }
}

namespace {

// The hash as the scratch holds it: the entries, the buckets' starts and moved chains, the slot
// and grid coordinates of every node.
struct HashState {
    std::vector<RepulsionEntry> entries;
    std::vector<RepulsionBucket> buckets;
    std::vector<int32_t> slots;
    std::vector<RepulsionGridCoord> grid;
    bool operator==(const HashState &o) const {
        const auto same = [](const auto &a, const auto &b) {
            return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
        };
        return same(entries, o.entries) && same(buckets, o.buckets) && same(slots, o.slots) &&
               same(grid, o.grid);
    }
};

HashState hashOf(const ClothState &cloth) {
    const RepulsionGrid &g = cloth.scratch->repulsion;
    const uint32_t buckets = g.bucketMask + 1;
    const int32_t entries = g.buckets[buckets].start, n = cloth.nodeCount;
    return {{g.entries, g.entries + entries},
            {g.buckets, g.buckets + buckets + 1},
            {g.slot, g.slot + n},
            {g.grid, g.grid + n}};
}

}  // namespace

// Cloths large enough for the hash to be built on the step threads, crumpled into crowded cells,
// with special nodes, hash as on one thread: the same entries in the same order.
TEST(RepulsionGrid, HashOnSeveralThreadsHoldsWhatOneThreadHolds) {
    const int32_t threadDefault = stepThreadCount();
    BareCloth bare;
    ClothState &cloth = bare.cloth;
    for (const Layout &layout :
         {Layout{"one sheet", 520, 510, false}, Layout{"two sheets", 370, 360, true}}) {
        for (const float box : {6.0f, 60.0f}) {
            SCOPED_TRACE(testing::Message() << layout.name << ", box of " << box << " radii");
            std::vector<ClothNode> nodes;
            useLayout(cloth, layout, nodes);
            crumple(cloth, nodes, 4242, box);
            addSpecialNodes(cloth, nodes);
            cloth.current = nodes.data();
            const float margin = 2.0f * radius(cloth);
            setStepThreadLimit(1);
            ASSERT_NE(0.0f, hashRepulsionNodes(cloth, margin));
            const HashState one = hashOf(cloth);
            for (const int32_t threads : {2, 3, 8}) {
                SCOPED_TRACE(testing::Message() << threads << " threads");
                setStepThreadLimit(threads);
                ASSERT_NE(0.0f, hashRepulsionNodes(cloth, margin));
                EXPECT_TRUE(one == hashOf(cloth));
            }
        }
    }
    setStepThreadLimit(threadDefault);
}

TEST(RepulsionGrid, CornerWindowOfTheTwoSheetsIsKept) {
    BareCloth bare;
    ClothState &cloth = bare.cloth;
    std::vector<ClothNode> nodes;
    sharedCorners(cloth, nodes);
    expectSameSweeps(cloth, nodes, 3);
}

TEST(RepulsionGrid, OverfullNeighbourhoodsFallBackExactly) {
    BareCloth bare;
    ClothState &cloth = bare.cloth;
    // A candidate buffer of four forces the per-node scan, first gathers and re-gathers alike.
    bare.scratch.repulsion.candidateLimit = 4;
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<ClothNode> nodes;
        useLayout(cloth, layout, nodes);
        crumple(cloth, nodes, 99, 4.0f);
        pinEvery(nodes, 5);
        expectSameSweeps(cloth, nodes, 3);
    }
}

TEST(RepulsionGrid, ScratchIsKeptAndGrownOnlyForMoreNodes) {
    BareCloth bare;
    ClothState &cloth = bare.cloth;
    const RepulsionGrid &grid = bare.scratch.repulsion;
    std::vector<ClothNode> nodes;
    useLayout(cloth, {"large", 40, 40, true}, nodes);
    fold(cloth, nodes, 5);
    expectSameSweeps(cloth, nodes, 1);
    ASSERT_NE(nullptr, grid.pages);
    EXPECT_EQ(3200, grid.nodeCapacity);
    useLayout(cloth, {"small", 8, 8, false}, nodes);
    crumple(cloth, nodes, 6, 3.0f);
    expectSameSweeps(cloth, nodes, 2);
    EXPECT_EQ(3200, grid.nodeCapacity);
    useLayout(cloth, {"larger", 60, 60, false}, nodes);
    fold(cloth, nodes, 7);
    expectSameSweeps(cloth, nodes, 1);
    EXPECT_GE(grid.nodeCapacity, 3600);
    releaseClothScratch(bare.scratch);
    EXPECT_EQ(nullptr, grid.pages);
}

namespace {

struct Scene {
    const char *name;
    ClothSetup setup;
    int steps;
};

ClothSetup closingTheatre() {
    ClothSetup setup = theatreDefaults();
    setup.columns = 16;
    setup.rows = 20;
    setup.motionSpeed = -8.0f / 1000;
    setup.foldingSpeed = 10.0f / 1000;
    return setup;
}

ClothSetup gatheringTableau() {
    ClothSetup setup;
    setup.columns = 20;
    setup.rows = 16;
    setup.motionEnabled = 1;
    setup.collisionMode = 2;
    setup.foldingSpeed = 20.0f / 1000;
    return setup;
}

// The step with the all-pairs sweep; returns how many nodes the repulsion moved.
size_t referenceStep(ClothState &cloth) {
    accumulateForces(cloth);
    integrate(cloth);
    for (int pass = 0; pass < 10; ++pass) relaxLinks(cloth);
    const std::vector<ClothNode> before(cloth.current, cloth.current + cloth.nodeCount);
    repelSweep(cloth);
    updateAllNormals(cloth);
    size_t moved = 0;
    for (int32_t k = 0; k < cloth.nodeCount; ++k)
        moved += memcmp(&before[static_cast<size_t>(k)], &cloth.current[k], sizeof(ClothNode)) != 0;
    return moved;
}

bool sameSimulation(const ClothState &x, const ClothState &y) {
    const size_t bytes = static_cast<size_t>(x.nodeCount) * sizeof(ClothNode);
    return (x.current == x.positionsA) == (y.current == y.positionsA) &&
           memcmp(x.positionsA, y.positionsA, bytes) == 0 &&
           memcmp(x.positionsB, y.positionsB, bytes) == 0 &&
           memcmp(x.forces, y.forces, bytes) == 0 && memcmp(x.normals, y.normals, bytes) == 0;
}

const Scene scenes[] = {
    {"theatre closing fast", closingTheatre(), 160},
    {"tableau gathering", gatheringTableau(), 160},
};

}  // namespace

TEST(RepulsionGrid, SimulationStepsMatchTheAllPairsSteps) {
    for (const Scene &scene : scenes) {
        SCOPED_TRACE(scene.name);
        // Two cloths side by side, each with its own scratch.
        TestCloth gridCloth(scene.setup);
        ClothState &grid = gridCloth.cloth;
        TestCloth referenceCloth(scene.setup);
        ClothState &reference = referenceCloth.cloth;
        size_t pushed = 0, stepsWithPushes = 0;  // nodes moved by repulsion, and in how many steps
        for (int step = 0; step < scene.steps; ++step) {
            simulationStep(grid);
            const size_t moved = referenceStep(reference);
            pushed += moved;
            stepsWithPushes += moved > 0;
            ASSERT_TRUE(sameSimulation(grid, reference)) << "step " << step;
        }
        // The folds must actually touch, or the comparison says nothing about the repulsion.
        EXPECT_GT(stepsWithPushes, static_cast<size_t>(scene.steps / 5));
        EXPECT_GT(pushed, 10 * stepsWithPushes);
        // Many of the steps sweep over a list of near pairs built in an earlier one.
        EXPECT_GT(gridCloth.scratch.nearPairs.keptSweeps, scene.steps / 3);
        EXPECT_TRUE(gridCloth.guardsIntact());
    }
}
