// The listed repulsion sweep against the all-pairs sweep, float for float, over many sweeps of
// cloths that move between them: the list kept, built again, and given up in mid-sweep.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <functional>
#include <limits>
#include <vector>

#include "cloth/Cloth.h"
#include "cloth/RepulsionList.h"
#include "cloth/StepThreads.h"
#include "tests/cloth/RepulsionFixtures.h"

namespace {

struct Counts {
    int64_t sweeps, builds, kept, listless, escaped, finished, hashed;
};

Counts since(const ClothState &cloth, const Counts &start) {
    const RepulsionList &l = cloth.scratch->nearPairs;
    return {l.sweeps - start.sweeps,        l.builds - start.builds,
            l.keptSweeps - start.kept,      l.listlessBuildsMade - start.listless,
            l.escapedNodes - start.escaped, l.finishedSweeps - start.finished,
            l.hashedSweeps - start.hashed};
}

Counts now(const ClothState &cloth) {
    return since(cloth, {0, 0, 0, 0, 0, 0, 0});
}

// Two copies of a cloth, one swept by repelSweep and one by repelSweepListed.
struct Twins {
    ClothState &cloth;
    std::vector<ClothNode> expected, actual;

    Twins(ClothState &cloth, const std::vector<ClothNode> &start)
        : cloth(cloth), expected(start), actual(start) {}

    ::testing::AssertionResult sweep() {
        cloth.current = expected.data();
        repelSweep(cloth);
        cloth.current = actual.data();
        repelSweepListed(cloth);
        for (size_t k = 0; k < expected.size(); ++k) {
            if (memcmp(&expected[k], &actual[k], sizeof(ClothNode)) != 0)
                return ::testing::AssertionFailure() << "node " << k << " differs";
        }
        return ::testing::AssertionSuccess();
    }

    // Moves every node of both copies by the same random step of up to `amount` radii per axis.
    void drift(Random &random, float amount) {
        const float step = amount * radius(cloth);
        for (size_t k = 0; k < expected.size(); ++k) {
            const float d[3] = {(random.unit() - 0.5f) * step, (random.unit() - 0.5f) * step,
                                (random.unit() - 0.5f) * step};
            for (std::vector<ClothNode> *copy : {&expected, &actual}) {
                ClothNode &n = (*copy)[k];
                n.x = n.x + d[0], n.y = n.y + d[1], n.z = n.z + d[2];
            }
        }
    }

    void apply(const std::function<void(std::vector<ClothNode> &)> &change) {
        change(expected);
        change(actual);
    }

    size_t movedFrom(const std::vector<ClothNode> &start) const {
        size_t moved = 0;
        for (size_t k = 0; k < start.size(); ++k)
            moved += memcmp(&start[k], &expected[k], sizeof(ClothNode)) != 0;
        return moved;
    }
};

// Pairs at the edges of the tests: coincident, exactly at the radius, exactly at twice the radius
// (the build's) and just inside it, far from the rest of the cloth.
void addEdgePairs(const ClothState &cloth, std::vector<ClothNode> &nodes) {
    const int32_t far = cloth.nodeCount / 2;
    const float r = radius(cloth);
    put(nodes, 1, 40.0f, 40.0f, 40.0f);
    put(nodes, far + 1, 40.0f, 40.0f, 40.0f);
    put(nodes, 2, 0.0f, 60.0f, 0.0f);
    put(nodes, far + 2, r, 60.0f, 0.0f);
    put(nodes, 3, 0.0f, 70.0f, 0.0f);
    put(nodes, far + 3, 2.0f * r, 70.0f, 0.0f);
    put(nodes, 4, 0.0f, 80.0f, 0.0f);
    put(nodes, far + 4, nextafterf(2.0f * r, 0.0f), 80.0f, 0.0f);
    nodes[static_cast<size_t>(far + 1)].w = 0.0f;
}

const Layout oneSheet{"one sheet", 24, 30, false};
const Layout twoSheets{"two sheets", 20, 16, true};

struct Shape {
    const char *name;
    std::function<void(const ClothState &, std::vector<ClothNode> &)> make;
};

const Shape shapes[] = {
    {"folded", [](const ClothState &cloth, std::vector<ClothNode> &n) { fold(cloth, n, 2024); }},
    {"crumpled",
     [](const ClothState &cloth, std::vector<ClothNode> &n) { crumple(cloth, n, 31, 8.0f); }},
};

std::vector<ClothNode> startingCloth(ClothState &cloth, const Layout &layout, const Shape &shape) {
    std::vector<ClothNode> nodes;
    useLayout(cloth, layout, nodes);
    shape.make(cloth, nodes);
    pinEvery(nodes, 11);
    addEdgePairs(cloth, nodes);
    return nodes;
}

// One sheet of 24 x 30 nodes three radii apart, in the plane z = 0: no node near another.
std::vector<ClothNode> sparseLattice(ClothState &cloth) {
    std::vector<ClothNode> nodes;
    useLayout(cloth, oneSheet, nodes);
    const float r = radius(cloth);
    for (int32_t k = 0; k < cloth.nodeCount; ++k)
        put(nodes, k, 3.0f * r * static_cast<float>(k % 24), 3.0f * r * static_cast<float>(k / 24),
            0.0f);
    return nodes;
}

// The fixtures are denser than any cloth the list is sized for: room for all their pairs.
class ListedSweep : public ::testing::Test {
  protected:
    void SetUp() override { usePairsPerNode(128); }
    void usePairsPerNode(int32_t pairs) {
        releaseRepulsionGrid(bare.scratch.repulsion);
        bare.scratch.repulsion.pairsPerNode = pairs;
    }
    BareCloth bare;
    ClothState &cloth = bare.cloth;
};

}  // namespace

namespace {

// Node a's list as the header promises it, from every pair: the nodes outside a's window that the
// float test d2 < rb^2 passes, in increasing order.
std::vector<int32_t> nearPairs(const ClothState &cloth, const std::vector<ClothNode> &nodes,
                               int32_t a, float rb) {
    const auto coord = [&](int32_t k) {
        RepulsionGridCoord c{k / cloth.columns, k % cloth.columns};
        if (cloth.twoSheets && k >= cloth.sheetNodeCount) c.column += cloth.columns;
        return c;
    };
    std::vector<int32_t> near;
    const ClothNode &p = nodes[static_cast<size_t>(a)];
    for (int32_t i = 0; i < cloth.nodeCount; ++i) {
        const ClothNode &q = nodes[static_cast<size_t>(i)];
        const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        if (!insideWindow(coord(a), coord(i)) && dx * dx + dy * dy + dz * dz < rb * rb)
            near.push_back(i);
    }
    return near;
}

::testing::AssertionResult listsAreTheNearPairs(const ClothState &cloth,
                                                const std::vector<ClothNode> &nodes, float rb) {
    const RepulsionGrid &g = cloth.scratch->repulsion;
    for (int32_t a = 0; a < cloth.nodeCount; ++a) {
        const std::vector<int32_t> listed(g.listNear + g.listFirst[a],
                                          g.listNear + g.listFirst[a + 1]);
        if (listed != nearPairs(cloth, nodes, a, rb))
            return ::testing::AssertionFailure() << "node " << a << " lists " << listed.size();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(ListedSweep, BuildListsExactlyTheNearPairsOutsideTheWindows) {
    const Shape crowded{"crowded", [](const ClothState &cloth, std::vector<ClothNode> &n) {
                            crumple(cloth, n, 5, 2.5f);
                        }};
    // Room for the crowded cloth, where every node is near most others.
    usePairsPerNode(1024);
    for (const Layout &layout : {oneSheet, twoSheets}) {
        for (const Shape &shape : {shapes[0], shapes[1], crowded}) {
            SCOPED_TRACE(testing::Message() << layout.name << ", " << shape.name);
            std::vector<ClothNode> nodes = startingCloth(cloth, layout, shape);
            cloth.current = nodes.data();
            const RepulsionRadius radius = repulsionRadius(cloth);
            for (const float rb : {2.0f * radius.r, radius.r}) {
                ASSERT_TRUE(buildRepulsionList(cloth, radius, rb));
                EXPECT_TRUE(listsAreTheNearPairs(cloth, nodes, rb));
            }
        }
    }
}

namespace {

// The first quarter of a 60 x 60 sheet thrown into a box where each node has dozens of
// neighbours, the rest on a lattice wider than the build's radius: the first range's share of
// the list overflows while the whole list fits.
void crowdedFirstQuarter(const ClothState &cloth, std::vector<ClothNode> &nodes) {
    Random random{17};
    const float r = radius(cloth);
    for (int32_t k = 0; k < cloth.nodeCount; ++k) {
        if (k < cloth.nodeCount / 4) {
            put(nodes, k, random.unit() * 9.0f * r, random.unit() * 9.0f * r,
                random.unit() * 4.5f * r);
        } else {
            put(nodes, k, 3.0f * r * static_cast<float>(k % 60), 100.0f * r,
                3.0f * r * static_cast<float>(k / 60));
        }
    }
}

struct BuiltList {
    std::vector<int32_t> first, near;
    bool operator==(const BuiltList &) const = default;
};

BuiltList builtList(const ClothState &cloth) {
    const RepulsionGrid &g = cloth.scratch->repulsion;
    const int32_t n = cloth.nodeCount;
    return {std::vector<int32_t>(g.listFirst, g.listFirst + n + 1),
            std::vector<int32_t>(g.listNear, g.listNear + g.listFirst[n])};
}

}  // namespace

TEST_F(ListedSweep, BuildOnSeveralThreadsListsWhatOneThreadLists) {
    const int32_t threadDefault = stepThreadCount();
    const Shape crowdedQuarter{"crowded first quarter", crowdedFirstQuarter};
    const Layout large{"60 x 60", 60, 60, false};
    const Layout largeTwo{"two of 40 x 40", 40, 40, true};
    struct Case {
        const Layout &layout;
        const Shape &shape;
        int32_t pairsPerNode;
        // Whether the first of four or more ranges must overflow its share.
        bool spills;
    };
    const Case cases[] = {
        {large, shapes[0], 512, false},
        {largeTwo, shapes[0], 512, false},
        {largeTwo, shapes[1], 512, false},
        {large, crowdedQuarter, 32, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.layout.name << ", " << c.shape.name);
        usePairsPerNode(c.pairsPerNode);
        std::vector<ClothNode> nodes = startingCloth(cloth, c.layout, c.shape);
        cloth.current = nodes.data();
        const RepulsionRadius radius = repulsionRadius(cloth);
        setStepThreadLimit(1);
        ASSERT_TRUE(buildRepulsionList(cloth, radius, 2.0f * radius.r));
        EXPECT_TRUE(listsAreTheNearPairs(cloth, nodes, 2.0f * radius.r));
        const BuiltList serial = builtList(cloth);
        for (const int32_t threads : {2, 3, 8}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            setStepThreadLimit(threads);
            const int64_t spilled = bare.scratch.nearPairs.spilledBuilds;
            ASSERT_TRUE(buildRepulsionList(cloth, radius, 2.0f * radius.r));
            EXPECT_TRUE(serial == builtList(cloth));
            if (c.spills && stepThreadCount() >= 4) {
                EXPECT_GT(bare.scratch.nearPairs.spilledBuilds, spilled);
            }
        }
    }
    setStepThreadLimit(threadDefault);
}

TEST_F(ListedSweep, MovingClothsMatchTheAllPairsSweepOverManySweeps) {
    for (const Layout &layout : {oneSheet, twoSheets}) {
        for (const Shape &shape : shapes) {
            SCOPED_TRACE(testing::Message() << layout.name << ", " << shape.name);
            const std::vector<ClothNode> start = startingCloth(cloth, layout, shape);
            Twins twins(cloth, start);
            Random random{7};
            const Counts before = now(cloth);
            for (int sweep = 0; sweep < 300; ++sweep) {
                ASSERT_TRUE(twins.sweep()) << "sweep " << sweep;
                twins.drift(random, 0.03f);
            }
            const Counts c = since(cloth, before);
            // The list must be kept over several sweeps and built again as the nodes drift.
            EXPECT_GT(c.kept, 50);
            EXPECT_GT(c.builds, 5);
            EXPECT_GT(twins.movedFrom(start), start.size() / 2);
        }
    }
}

// Every node moves by up to half a radius between sweeps, so that no build is kept: after the
// first lists, the builds measure the nearest distances alone, and every turn they do not skip
// gathers from the hash; now and then a list is tried again.
TEST_F(ListedSweep, ClothsBuiltAgainEverySweepGoWithoutLists) {
    for (const Layout &layout : {oneSheet, twoSheets}) {
        for (const Shape &shape : shapes) {
            SCOPED_TRACE(testing::Message() << layout.name << ", " << shape.name);
            const std::vector<ClothNode> start = startingCloth(cloth, layout, shape);
            Twins twins(cloth, start);
            Random random{23};
            const Counts before = now(cloth);
            for (int sweep = 0; sweep < 40; ++sweep) {
                ASSERT_TRUE(twins.sweep()) << "sweep " << sweep;
                twins.drift(random, 1.0f);
            }
            const Counts c = since(cloth, before);
            EXPECT_EQ(40, c.builds);
            EXPECT_GT(c.listless, 30);
            EXPECT_LT(c.listless, 40);
            EXPECT_GT(twins.movedFrom(start), start.size() / 2);
        }
    }
}

TEST_F(ListedSweep, ClothMovingAsAWholeKeepsItsList) {
    for (const Layout &layout : {oneSheet, twoSheets}) {
        SCOPED_TRACE(layout.name);
        const std::vector<ClothNode> start = startingCloth(cloth, layout, shapes[0]);
        Twins twins(cloth, start);
        Random random{5};
        const Counts before = now(cloth);
        // Far more than the bound on any one node's own motion, shared by all of them.
        const float step = 0.3f * radius(cloth);
        for (int sweep = 0; sweep < 60; ++sweep) {
            ASSERT_TRUE(twins.sweep()) << "sweep " << sweep;
            twins.drift(random, 0.01f);
            twins.apply([step](std::vector<ClothNode> &nodes) {
                for (ClothNode &n : nodes) n.x = n.x + step, n.z = n.z - step;
            });
        }
        const Counts c = since(cloth, before);
        EXPECT_GT(c.kept, 40);
        EXPECT_LT(c.builds, 20);
    }
}

// Two nodes 1.3 radii apart at the build close in on each other by 0.2 radii each, the rest of the
// cloth still: a turn may be skipped only when its nearest listed node lies farther than the
// radius plus both nodes' displacements.
TEST_F(ListedSweep, NodesClosingInFromBothSidesArePushedOverAKeptList) {
    std::vector<ClothNode> nodes = sparseLattice(cloth);
    const float r = radius(cloth);
    const int32_t a = 100, i = 500;
    put(nodes, a, 0.0f, 0.0f, 50.0f * r);
    put(nodes, i, 1.3f * r, 0.0f, 50.0f * r);
    Twins twins(cloth, nodes);
    ASSERT_TRUE(twins.sweep());
    const Counts before = now(cloth);
    for (const int32_t k : {a, i}) {
        twins.apply([&](std::vector<ClothNode> &n) {
            ClothNode &node = n[static_cast<size_t>(k)];
            node.x = node.x + (k == a ? 0.2f : -0.2f) * r;
        });
    }
    ASSERT_TRUE(twins.sweep());
    EXPECT_EQ(1, since(cloth, before).kept);
    EXPECT_EQ(2u, twins.movedFrom(nodes));
}

TEST_F(ListedSweep, TwoSheetsKeepTheirSharedCornerWindow) {
    std::vector<ClothNode> nodes;
    sharedCorners(cloth, nodes);
    Twins twins(cloth, nodes);
    Random random{3};
    for (int sweep = 0; sweep < 40; ++sweep) {
        ASSERT_TRUE(twins.sweep()) << "sweep " << sweep;
        twins.drift(random, 0.01f);
    }
    EXPECT_GT(twins.movedFrom(nodes), 36u);
}

TEST_F(ListedSweep, PushPastTheBoundIsFollowedInTheSweep) {
    for (const Layout &layout : {oneSheet, twoSheets}) {
        SCOPED_TRACE(layout.name);
        const std::vector<ClothNode> start = startingCloth(cloth, layout, shapes[0]);
        Twins twins(cloth, start);
        for (int sweep = 0; sweep < 3; ++sweep) ASSERT_TRUE(twins.sweep());
        // Two of the last nodes a hundredth of a radius apart: the first of them is pushed
        // almost a whole radius, after the fold has pushed nodes before it.
        const int32_t last = cloth.nodeCount - 1;
        const float r = radius(cloth);
        twins.apply([&](std::vector<ClothNode> &n) {
            put(n, last - cloth.columns / 2 - 5, 90.0f, 90.0f, 90.0f);
            put(n, last, 90.0f + 0.01f * r, 90.0f, 90.0f);
        });
        const std::vector<ClothNode> beforeSweep = twins.expected;
        const Counts before = now(cloth);
        ASSERT_TRUE(twins.sweep());
        const Counts c = since(cloth, before);
        EXPECT_GE(c.escaped, 1);
        EXPECT_EQ(0, c.finished);
        EXPECT_EQ(0, c.hashed);
        EXPECT_GT(twins.movedFrom(beforeSweep), 10u);
        for (int sweep = 0; sweep < 5; ++sweep) ASSERT_TRUE(twins.sweep()) << "sweep " << sweep;
        EXPECT_GT(since(cloth, before).kept, 0);
    }
}

// Node a, a hundredth of a radius from the pinned node x1, is pushed almost a radius onto the
// pinned node x2 and from there almost a radius again: it ends half a radius from node c, which
// lay two and a half radii from it at the build and so is on no list of either. c comes between
// a and x2, so that a's turn tests it before the second push, and c's turn must find the
// escaped a.
TEST_F(ListedSweep, EscapedNodePushesALaterNodeOffItsList) {
    std::vector<ClothNode> nodes = sparseLattice(cloth);
    const float r = radius(cloth);
    // Rows 0, 16, 22 and 29 of a 24-wide sheet: outside each other's windows.
    const int32_t x1 = 10, a = 400, c = 550, x2 = 700;
    const float z = 50.0f * r;
    put(nodes, x1, -0.01f * r, 0.0f, z);
    put(nodes, x2, 0.98f * r, 0.0f, z);
    put(nodes, a, 0.0f, 0.0f, z);
    put(nodes, c, 2.5f * r, 0.0f, z);
    for (const int32_t pinned : {x1, x2}) nodes[static_cast<size_t>(pinned)].w = 0.0f;
    Twins twins(cloth, nodes);
    const Counts before = now(cloth);
    ASSERT_TRUE(twins.sweep());
    const Counts counts = since(cloth, before);
    EXPECT_EQ(1, counts.builds);
    EXPECT_GE(counts.escaped, 1);
    EXPECT_EQ(0, counts.hashed);
    EXPECT_EQ(2u, twins.movedFrom(nodes));
    EXPECT_NE(nodes[static_cast<size_t>(c)].x, twins.expected[static_cast<size_t>(c)].x);
}

// Hundreds of nodes each a hundredth of a radius from a node of the other half: more escape
// than the sweep follows, and the hashed sweep takes the turns left.
TEST_F(ListedSweep, ManyEscapedNodesLeaveTheRestToTheHashedSweep) {
    std::vector<ClothNode> nodes;
    useLayout(cloth, {"40 x 40", 40, 40, false}, nodes);
    const float r = radius(cloth);
    const int32_t half = cloth.nodeCount / 2;
    for (int32_t k = 0; k < half; ++k) {
        const float x = 4.0f * r * static_cast<float>(k % 40),
                    y = 4.0f * r * static_cast<float>(k / 40);
        put(nodes, k, x, y, 0.0f);
        put(nodes, half + k, x + 0.01f * r, y, 0.0f);
    }
    Twins twins(cloth, nodes);
    const Counts before = now(cloth);
    ASSERT_TRUE(twins.sweep());
    const Counts counts = since(cloth, before);
    EXPECT_EQ(1, counts.finished);
    EXPECT_GT(counts.escaped, 200);
    EXPECT_GE(twins.movedFrom(nodes), static_cast<size_t>(half));
    for (int sweep = 0; sweep < 3; ++sweep) ASSERT_TRUE(twins.sweep()) << "sweep " << sweep;
}

namespace {

struct Change {
    const char *name;
    // Changes the cloth of both twins (and the record) between two sweeps.
    std::function<void(Twins &, const std::vector<ClothNode> &start)> apply;
};

// The nodes of the upper half ten radii along x, the others where they were.
void moveHalf(Twins &twins, const std::vector<ClothNode> &) {
    const float d = 10.0f * radius(twins.cloth);
    twins.apply([d](std::vector<ClothNode> &nodes) {
        for (size_t k = nodes.size() / 2; k < nodes.size(); ++k) nodes[k].x = nodes[k].x + d;
    });
}

void restart(Twins &twins, const std::vector<ClothNode> &start) {
    twins.apply([&start](std::vector<ClothNode> &nodes) { nodes = start; });
}

// The same nodes where they are, on a grid of the same node count and radius but other windows.
void transpose(Twins &twins, const std::vector<ClothNode> &) {
    twins.cloth.columns = 30;
    twins.cloth.rows = 24;
}

void splitSheet(Twins &twins, const std::vector<ClothNode> &) {
    ClothState &cloth = twins.cloth;
    cloth.twoSheets = 1;
    cloth.rows = cloth.rows / 2;
    cloth.sheetNodeCount = cloth.nodeCount / 2;
}

// Nodes three radii apart on a lattice, except that the nodes of rows 39 and 40 lie in pairs half
// a radius apart: neighbours in one sheet of 80 rows, but outside each other's windows once the
// rows split into two sheets of 40.
void pairsAcrossTheSplit(const ClothState &cloth, std::vector<ClothNode> &nodes) {
    const float r = radius(cloth);
    for (int32_t k = 0; k < cloth.nodeCount; ++k) {
        const int32_t row = k / cloth.columns, column = k % cloth.columns;
        put(nodes, k, 3.0f * r * column,
            3.0f * r * (row < 40 ? row : row - 1) + (row >= 40) * 0.5f * r, 0.0f);
    }
}

void releaseScratch(Twins &twins, const std::vector<ClothNode> &) {
    releaseRepulsionGrid(twins.cloth.scratch->repulsion);
}

}  // namespace

TEST_F(ListedSweep, ChangesBetweenSweepsRebuildTheList) {
    const Shape split{"pairs across the split", pairsAcrossTheSplit};
    // 24 x 30 and 30 x 24 share the radius; so do one sheet of 10 x 80 and two of 10 x 40.
    const struct {
        Change change;
        Layout layout;
        const Shape &shape;
    } cases[] = {
        {{"half the nodes moved far", moveHalf}, oneSheet, shapes[0]},
        {{"restart from the placed nodes", restart}, oneSheet, shapes[0]},
        {{"columns and rows swapped", transpose}, oneSheet, shapes[0]},
        {{"one sheet becomes two with the radius kept", splitSheet},
         {"tall", 10, 80, false},
         split},
        {{"scratch released", releaseScratch}, twoSheets, shapes[0]},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change.name);
        const std::vector<ClothNode> start = startingCloth(cloth, c.layout, c.shape);
        const float r = radius(cloth);
        Twins twins(cloth, start);
        Random random{11};
        // Until the folds have settled enough for a list to be kept: one the change must not be
        // swept over.
        Counts before = now(cloth);
        for (int sweep = 0; sweep < 40 && since(cloth, before).kept < 3; ++sweep) {
            ASSERT_TRUE(twins.sweep());
            twins.drift(random, 0.01f);
        }
        ASSERT_EQ(3, since(cloth, before).kept);
        c.change.apply(twins, start);
        ASSERT_EQ(r, radius(cloth));
        before = now(cloth);
        ASSERT_TRUE(twins.sweep());
        EXPECT_EQ(0, since(cloth, before).kept);
        EXPECT_EQ(1, since(cloth, before).builds);
        for (int sweep = 0; sweep < 6; ++sweep) {
            twins.drift(random, 0.01f);
            ASSERT_TRUE(twins.sweep()) << "sweep " << sweep;
        }
    }
}

TEST_F(ListedSweep, NonFiniteNodesTakeTheHashedSweepUntilTheyAreGone) {
    const std::vector<ClothNode> start = startingCloth(cloth, twoSheets, shapes[0]);
    Twins twins(cloth, start);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const int32_t far = cloth.nodeCount / 2;
    twins.apply([&](std::vector<ClothNode> &n) {
        put(n, far + 6, nan, 0.0f, 0.0f);
        put(n, far + 7, 0.0f, -inf, 0.0f);
    });
    const Counts before = now(cloth);
    for (int sweep = 0; sweep < 12; ++sweep) ASSERT_TRUE(twins.sweep()) << "sweep " << sweep;
    EXPECT_EQ(12, since(cloth, before).hashed);
    twins.apply([&](std::vector<ClothNode> &n) {
        n[static_cast<size_t>(far + 6)] = start[static_cast<size_t>(far + 6)];
        n[static_cast<size_t>(far + 7)] = start[static_cast<size_t>(far + 7)];
    });
    for (int sweep = 0; sweep < 12; ++sweep) ASSERT_TRUE(twins.sweep()) << "sweep " << sweep;
    EXPECT_GT(since(cloth, before).kept, 0);
}

TEST_F(ListedSweep, ListTooLongForTheScratchTakesTheHashedSweep) {
    usePairsPerNode(1);
    const std::vector<ClothNode> start = startingCloth(cloth, oneSheet, shapes[1]);
    Twins twins(cloth, start);
    const Counts before = now(cloth);
    for (int sweep = 0; sweep < 20; ++sweep) ASSERT_TRUE(twins.sweep()) << "sweep " << sweep;
    EXPECT_EQ(0, since(cloth, before).builds);
    EXPECT_EQ(20, since(cloth, before).hashed);
}
