// The hashed repulsion sweep against the all-pairs sweep, float for float: on fixtures that
// stress the hash, and over many steps of the real simulation.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <limits>
#include <vector>

#include "cloth/Cloth.h"
#include "cloth/RepulsionGrid.h"
#include "tests/cloth/TestCloth.h"

namespace {

float radius() {
    const float sx = cloth.clothExtent / static_cast<float>(cloth.columns - 1);
    const float sy = cloth.clothExtent / static_cast<float>(cloth.rows - 1);
    return 1.5f * (sy > sx ? sy : sx);
}

struct Layout {
    const char *name;
    int32_t columns, rows;
    bool twoSheets;
};

void useLayout(const Layout &layout, std::vector<ClothNode> &nodes) {
    cloth.columns = layout.columns;
    cloth.rows = layout.rows;
    cloth.twoSheets = layout.twoSheets;
    const int32_t sheet = layout.columns * layout.rows;
    cloth.sheetNodeCount = layout.twoSheets ? sheet : 0;
    cloth.nodeCount = layout.twoSheets ? 2 * sheet : sheet;
    nodes.assign(static_cast<size_t>(cloth.nodeCount), ClothNode{0, 0, 0, 1.0f});
}

struct Random {
    uint32_t state;
    float unit() {  // [0, 1)
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
    }
};

// An accordion: each sheet folded along its rows into layers closer than the radius, jittered,
// with sheet 2 laid over the right part of sheet 1 so that the halves touch.
void fold(std::vector<ClothNode> &nodes, uint32_t seed) {
    Random random{seed};
    const float r = radius();
    const float s = cloth.clothExtent / static_cast<float>(cloth.rows - 1);
    const float layerLength = 7.0f * s;
    const int32_t sheets = cloth.twoSheets ? 2 : 1;
    for (int32_t sheet = 0; sheet < sheets; ++sheet) {
        for (int32_t i = 0; i < cloth.rows; ++i) {
            for (int32_t j = 0; j < cloth.columns; ++j) {
                ClothNode &n = nodes[sheet * cloth.columns * cloth.rows + i * cloth.columns + j];
                const float t = static_cast<float>(i) * s;
                const int32_t layer = static_cast<int32_t>(t / layerLength);
                const float along = t - static_cast<float>(layer) * layerLength;
                n.x = static_cast<float>(j) * s * 0.5f + static_cast<float>(sheet) * 1.0f;
                n.y = (layer % 2 == 0) ? along : layerLength - along;
                n.z = static_cast<float>(layer) * 0.6f * r + static_cast<float>(sheet) * 0.3f * r;
                n.x += (random.unit() - 0.5f) * 0.4f * s;
                n.y += (random.unit() - 0.5f) * 0.4f * s;
                n.z += (random.unit() - 0.5f) * 0.4f * r;
            }
        }
    }
}

// Every node thrown into a box a few radii wide: many contacts per node, pushes that carry a
// node across cells, and crowded cells.
void crumple(std::vector<ClothNode> &nodes, uint32_t seed, float boxRadii) {
    Random random{seed};
    const float box = boxRadii * radius();
    for (ClothNode &n : nodes) {
        n.x = random.unit() * box;
        n.y = random.unit() * box;
        n.z = random.unit() * box * 0.5f;
    }
}

void pinEvery(std::vector<ClothNode> &nodes, int32_t stride) {
    for (size_t k = 0; k < nodes.size(); k += static_cast<size_t>(stride)) nodes[k].w = 0.0f;
}

// Places node k at p, far from the rest of the cloth unless p says otherwise.
void put(std::vector<ClothNode> &nodes, int32_t k, float x, float y, float z) {
    nodes[static_cast<size_t>(k)].x = x;
    nodes[static_cast<size_t>(k)].y = y;
    nodes[static_cast<size_t>(k)].z = z;
}

// Groups of coincident nodes, signed zeros, pairs exactly at the radius and just inside it,
// non-finite coordinates, and clusters at coordinates so large that their cells are clamped.
void addSpecialNodes(std::vector<ClothNode> &nodes) {
    const int32_t n = cloth.nodeCount;
    const float r = radius();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The grid window hides nothing among indices this far apart.
    const int32_t far = n / 2;
    put(nodes, 1, 40.0f, 40.0f, 40.0f);
    put(nodes, far + 1, 40.0f, 40.0f, 40.0f);
    put(nodes, n - 1, 40.0f, 40.0f, 40.0f);
    put(nodes, 2, -0.0f, 50.0f, -0.0f);
    put(nodes, far + 2, 0.0f, 50.0f, 0.0f);
    put(nodes, 3, 0.0f, 60.0f, 0.0f);
    put(nodes, far + 3, r, 60.0f, 0.0f);
    put(nodes, 4, 0.0f, 70.0f, 0.0f);
    put(nodes, far + 4, nextafterf(r, 0.0f), 70.0f, 0.0f);
    put(nodes, 5, 0.0f, 80.0f, 0.0f);
    put(nodes, far + 5, 0.0f, 80.0f, 0.00005f);
    put(nodes, 6, nan, 0.0f, 0.0f);
    put(nodes, far + 6, 0.0f, inf, 0.0f);
    put(nodes, 7, -inf, -inf, 0.0f);
    put(nodes, far + 7, 3.4e38f, -3.4e38f, 1e30f);
    put(nodes, 8, 3.4e38f, -3.4e38f, 1e30f);
    for (int32_t k = 0; k < 6; ++k) {
        put(nodes, 10 + k, 1.0e6f + 0.0625f * static_cast<float>(k), 0.0f, 0.0f);
        put(nodes, far + 10 + k, 1.0e6f + 0.0625f * static_cast<float>(k), 0.0625f, 0.0f);
        put(nodes, 20 + k, -8.2e5f - 0.0625f * static_cast<float>(k), 1.0f, -8.2e5f);
        put(nodes, far + 20 + k, -8.2e5f, 1.0f + 0.0625f * static_cast<float>(k), -8.2e5f);
    }
    nodes[static_cast<size_t>(far + 1)].w = 0.0f;
    nodes[static_cast<size_t>(far + 10)].w = 0.0f;
}

struct Sweeps {
    std::vector<ClothNode> expected, actual;
};

// Runs both sweeps `steps` times from the same nodes and compares every byte after each.
void expectSameSweeps(std::vector<ClothNode> start, int steps) {
    Sweeps s{start, start};
    size_t moved = 0;
    for (int step = 0; step < steps; ++step) {
        cloth.current = s.expected.data();
        repelSweep();
        cloth.current = s.actual.data();
        repelSweepGrid();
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
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<ClothNode> nodes;
        useLayout(layout, nodes);
        fold(nodes, 12345);
        pinEvery(nodes, 11);
        expectSameSweeps(nodes, 6);
    }
}

TEST(RepulsionGrid, CrumpledClothsWithSpecialNodesMatchTheAllPairsSweep) {
    for (const Layout &layout : layouts) {
        for (float box : {2.0f, 6.0f}) {
            SCOPED_TRACE(testing::Message() << layout.name << ", box of " << box << " radii");
            std::vector<ClothNode> nodes;
            useLayout(layout, nodes);
            crumple(nodes, 777, box);
            pinEvery(nodes, 7);
            addSpecialNodes(nodes);
            expectSameSweeps(nodes, 4);
        }
    }
}

TEST(RepulsionGrid, CornerWindowOfTheTwoSheetsIsKept) {
    // Sheet 1's top right corner and sheet 2's bottom left corner lie in each other's window;
    // put every node of both corners at one spot, the rest far apart.
    std::vector<ClothNode> nodes;
    useLayout({"two sheets", 12, 12, true}, nodes);
    for (size_t k = 0; k < nodes.size(); ++k)
        put(nodes, static_cast<int32_t>(k), 100.0f + 10.0f * k, 0, 0);
    const int32_t sheet = cloth.sheetNodeCount;
    int32_t placed = 0;
    for (int32_t i = 0; i < 6; ++i) {
        for (int32_t j = 0; j < 6; ++j) {
            const float jitter = 0.01f * static_cast<float>(placed++);
            put(nodes, (11 - i) * 12 + (11 - j), jitter, 0.0f, 0.0f);
            put(nodes, sheet + i * 12 + j, 0.0f, jitter, 0.0f);
        }
    }
    expectSameSweeps(nodes, 3);
}

TEST(RepulsionGrid, OverfullNeighbourhoodsFallBackExactly) {
    // A candidate buffer of four forces the per-node scan, first gathers and re-gathers alike.
    const int32_t limit = repulsionGrid.candidateLimit;
    releaseRepulsionGrid();
    repulsionGrid.candidateLimit = 4;
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<ClothNode> nodes;
        useLayout(layout, nodes);
        crumple(nodes, 99, 4.0f);
        pinEvery(nodes, 5);
        expectSameSweeps(nodes, 3);
    }
    releaseRepulsionGrid();
    repulsionGrid.candidateLimit = limit;
}

TEST(RepulsionGrid, ScratchIsKeptAndGrownOnlyForMoreNodes) {
    releaseRepulsionGrid();
    std::vector<ClothNode> nodes;
    useLayout({"large", 40, 40, true}, nodes);
    fold(nodes, 5);
    expectSameSweeps(nodes, 1);
    ASSERT_NE(nullptr, repulsionGrid.pages);
    EXPECT_EQ(3200, repulsionGrid.nodeCapacity);
    useLayout({"small", 8, 8, false}, nodes);
    crumple(nodes, 6, 3.0f);
    expectSameSweeps(nodes, 2);
    EXPECT_EQ(3200, repulsionGrid.nodeCapacity);
    useLayout({"larger", 60, 60, false}, nodes);
    fold(nodes, 7);
    expectSameSweeps(nodes, 1);
    EXPECT_GE(repulsionGrid.nodeCapacity, 3600);
    releaseRepulsionGrid();
    EXPECT_EQ(nullptr, repulsionGrid.pages);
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
size_t referenceStep() {
    accumulateForces();
    integrate();
    for (int pass = 0; pass < 10; ++pass) relaxLinks();
    const std::vector<ClothNode> before(cloth.current, cloth.current + cloth.nodeCount);
    repelSweep();
    updateAllNormals();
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
        // Two cloths side by side: the record is switched between them whole.
        TestCloth gridCloth(scene.setup);
        ClothState grid = cloth;
        TestCloth referenceCloth(scene.setup);
        ClothState reference = cloth;
        size_t pushed = 0, stepsWithPushes = 0;  // nodes moved by repulsion, and in how many steps
        for (int step = 0; step < scene.steps; ++step) {
            cloth = grid;
            simulationStep();
            grid = cloth;
            cloth = reference;
            const size_t moved = referenceStep();
            reference = cloth;
            pushed += moved;
            stepsWithPushes += moved > 0;
            ASSERT_TRUE(sameSimulation(grid, reference)) << "step " << step;
        }
        // The folds must actually touch, or the comparison says nothing about the repulsion.
        EXPECT_GT(stepsWithPushes, static_cast<size_t>(scene.steps / 5));
        EXPECT_GT(pushed, 10 * stepsWithPushes);
        EXPECT_TRUE(gridCloth.guardsIntact());
    }
}
