// Relaxation of whole link tables against the plain sweep, one link after another in table order,
// compared bit for bit: grids of both layouts whose rows are too short, too few or just right for
// the grouped forms, crumpled, with pinned, coincident and non-finite nodes, tables out of grid
// order, and small tables whose links almost take the grouped shapes but share nodes.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "cloth/RelaxLanes.h"
#include "cloth/StepThreads.h"
#include "tests/cloth/TestCloth.h"

namespace {
// The reference: each link in table order.
void relaxOneByOne(float *p, const ClothLink *links, int32_t count) {
    for (int32_t l = 0; l < count; ++l) relaxLink(p, links[l]);
}

// Moves every node by a pseudo-random amount comparable to the link length, pins some, makes
// some coincide with a neighbour and, when asked, gives one node a non-finite coordinate.
void crumple(const ClothState &cloth, uint32_t seed, bool nonFinite) {
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    };
    ClothNode *n = cloth.current;
    for (int32_t k = 0; k < cloth.nodeCount; ++k) {
        n[k].x += next() * 0.3f, n[k].y += next() * 0.3f, n[k].z += next() * 0.3f;
        const float pick = next();
        if (pick < -0.4f) n[k].w = 0.0f;
        if (pick > 0.42f && k > 0) n[k].x = n[k - 1].x, n[k].y = n[k - 1].y, n[k].z = n[k - 1].z;
    }
    if (nonFinite) n[cloth.nodeCount / 2].y = NAN, n[cloth.nodeCount / 3].z = INFINITY;
}

// Floats of `current` whose bits differ from `expected`.
int32_t differingFloats(const ClothState &cloth, const std::vector<ClothNode> &expected) {
    const float *want = &expected[0].x, *got = &cloth.current->x;
    int32_t differing = 0;
    for (size_t i = 0; i < 4 * expected.size(); ++i) {
        // A NaN's payload depends on which operand the compiler put first; NaN it stays.
        const bool bothNaN = isnan(want[i]) && isnan(got[i]);
        if (!bothNaN && memcmp(&want[i], &got[i], sizeof(float)) != 0) ++differing;
    }
    return differing;
}

// Runs `relax` on the crumpled cloth and expects the bits of `passes` one-by-one sweeps over the
// whole table, and every guard intact.
template <typename Relax>
void expectSweepsMatch(const TestCloth &test, int32_t passes, Relax relax) {
    const ClothState &cloth = test.cloth;
    std::vector<ClothNode> expected(cloth.current, cloth.current + cloth.nodeCount);
    relax();
    for (int32_t pass = 0; pass < passes; ++pass)
        relaxOneByOne(&expected[0].x, cloth.links, cloth.linkCount);
    EXPECT_EQ(differingFloats(cloth, expected), 0);
    EXPECT_TRUE(test.guardsIntact());
}

// The vector instruction sets this processor can relax with.
std::vector<RelaxSet> relaxSets() {
    std::vector<RelaxSet> sets;
    for (RelaxSet set = RelaxSse2; set <= bestRelaxSet(); ++set) sets.push_back(set);
    return sets;
}

struct Grid {
    int32_t columns, rows;
    bool twoSheets;
};

class RelaxLinks : public ::testing::TestWithParam<Grid> {};

TEST_P(RelaxLinks, WholeTableMatchesTheOneByOneSweepBitForBit) {
    const Grid g = GetParam();
    enum Order { GridOrder, UnevenRest, Reversed, Interleaved };
    for (const RelaxSet set : relaxSets()) {
        for (const Order order : {GridOrder, UnevenRest, Reversed, Interleaved}) {
            for (const bool nonFinite : {false, true}) {
                SCOPED_TRACE(testing::Message() << "instruction set " << set << ", order " << order
                                                << ", non-finite " << nonFinite);
                ClothSetup setup;
                setup.columns = g.columns, setup.rows = g.rows, setup.twoSheets = g.twoSheets;
                TestCloth test(setup);
                ClothState &cloth = test.cloth;
                std::vector<ClothLink> table(cloth.links, cloth.links + cloth.linkCount);
                if (order == UnevenRest) {
                    // Rest lengths of a grid differ only between its three kinds of link.
                    for (size_t l = 0; l < table.size(); ++l)
                        table[l].restLength *= 1.0f + 0.01f * static_cast<float>(l % 7);
                }
                if (order == Reversed) std::reverse(table.begin(), table.end());
                if (order == Interleaved) {
                    // Every other link first: rows of consecutive ends broken up.
                    std::stable_partition(table.begin(), table.end(), [&](const ClothLink &l) {
                        return (&l - table.data()) % 2 == 0;
                    });
                }
                std::copy(table.begin(), table.end(), cloth.links);
                crumple(cloth, static_cast<uint32_t>(g.columns * 131 + g.rows), nonFinite);
                float *p = &cloth.current->x;
                expectSweepsMatch(test, 22, [&] {
                    for (int pass = 0; pass < 12; ++pass)
                        relaxTablePassesWith(set, p, cloth.links, cloth.linkCount, 1);
                    relaxTablePassesWith(set, p, cloth.links, cloth.linkCount, 10);
                });
            }
        }
    }
}

// Grids from two by two up: rows too short, too few or just right for the grouped forms, rows of
// diagonal links shorter and longer than a group, sheets much taller than wide and much wider
// than tall, and lanes that fill no whole group.
INSTANTIATE_TEST_SUITE_P(Grids, RelaxLinks,
                         ::testing::Values(Grid{2, 2, false}, Grid{3, 5, false}, Grid{5, 3, false},
                                           Grid{4, 4, true}, Grid{6, 9, false}, Grid{9, 6, true},
                                           Grid{40, 40, true}, Grid{41, 13, false},
                                           Grid{17, 40, true}, Grid{5, 30, false},
                                           Grid{30, 4, true}, Grid{58, 9, false}));

// A tall sheet three nodes wide: its diagonal links are runs of one link each, more runs than a
// step keeps in its plan, so the links past the plan are relaxed by runs found on every pass.
TEST(RelaxLinkTables, TableWithMoreRunsThanThePlanHoldsMatchesTheOneByOneSweep) {
    ClothSetup setup;
    setup.columns = 3, setup.rows = 1100, setup.twoSheets = true;
    TestCloth test(setup);
    ClothState &cloth = test.cloth;
    crumple(cloth, 11, false);
    expectSweepsMatch(test, 4, [&] { relaxLinkPasses(cloth, 4); });
}

// The two sheets' tables relaxed on two threads at once, many times over so that the calls
// overlap, give the bits of the one-by-one sweep of each table; the second table is reversed, so
// that the two calls read their tables as different runs.
TEST(RelaxLinkTables, TwoSheetsOnTwoThreadsAtOnceMatchTheOneByOneSweep) {
    ClothSetup setup;
    setup.columns = 23, setup.rows = 31, setup.twoSheets = true;
    TestCloth test(setup);
    ClothState &cloth = test.cloth;
    crumple(cloth, 5, false);
    const int32_t sheetLinks = sheetLinkCount(cloth.columns, cloth.rows);
    ASSERT_EQ(2 * sheetLinks, cloth.linkCount);
    std::reverse(cloth.links + sheetLinks, cloth.links + cloth.linkCount);
    constexpr int32_t calls = 200, passes = 3;
    auto relaxSheet = [&](int32_t sheet) {
        for (int32_t c = 0; c < calls; ++c)
            relaxTablePasses(&cloth.current->x, cloth.links + sheet * sheetLinks, sheetLinks,
                             passes);
    };
    expectSweepsMatch(test, calls * passes, [&] {
        std::thread second(relaxSheet, 1);
        relaxSheet(0);
        second.join();
    });
}

// The tables of two sheets, or of one, relaxed by relaxTablesSpread over parts of every run's
// lanes on several threads: sheets whose lanes fill parts unevenly, rest lengths that differ
// link by link, a table with more runs than the plan holds, and any thread limit give the bits
// of the one-by-one sweep of each table.
TEST(RelaxLinkTables, TablesSpreadOverThreadsMatchTheOneByOneSweep) {
    struct Case {
        const char *name;
        int32_t columns, rows;
        bool twoSheets, unevenRest;
    };
    const Case cases[] = {
        {"two sheets of 301 x 157", 301, 157, true, false},
        {"two sheets of 200 x 97, uneven rest lengths", 200, 97, true, true},
        {"one sheet of 130 x 411", 130, 411, false, false},
        {"two sheets of 3 x 500: more runs than the plan", 3, 500, true, false},
    };
    const int32_t threadDefault = stepThreadCount();
    for (const Case &c : cases) {
        for (const int32_t threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            setStepThreadLimit(threads);
            ClothSetup setup;
            setup.columns = c.columns, setup.rows = c.rows, setup.twoSheets = c.twoSheets;
            TestCloth test(setup);
            ClothState &cloth = test.cloth;
            if (c.unevenRest) {
                for (int32_t l = 0; l < cloth.linkCount; ++l)
                    cloth.links[l].restLength *= 1.0f + 0.01f * static_cast<float>(l % 7);
            }
            crumple(cloth, static_cast<uint32_t>(c.columns * 7 + c.rows), false);
            const int32_t sheets = c.twoSheets ? 2 : 1, links = cloth.linkCount / sheets;
            LinkTable tables[maxSpreadTables];
            for (int32_t t = 0; t < sheets; ++t) tables[t] = {cloth.links + t * links, links};
            expectSweepsMatch(test, 3, [&] {
                relaxTablesSpread(&cloth.current->x, tables, sheets, 2);
                relaxTablesSpread(&cloth.current->x, tables, sheets, 1);
            });
        }
    }
    setStepThreadLimit(threadDefault);
}

// Tables over 64 x 2 nodes, each link from node a to node b: runs whose ends are too close for
// four links at once to share no node, runs that split into chains of equal or unequal length or
// whose seconds sit between nodes, chains that meet or overlap, rows of diagonals too close
// together or of unequal length, and their well-formed neighbours.
TEST(RelaxLinkTables, NearlyGroupedShapesMatchTheOneByOneSweep) {
    struct Table {
        const char *name;
        std::vector<std::pair<int32_t, int32_t>> ends;
        int32_t secondShift = 0;  // floats added to every second end
    };
    auto run = [](int32_t from, int32_t apart, int32_t count) {
        std::vector<std::pair<int32_t, int32_t>> ends;
        for (int32_t m = 0; m < count; ++m) ends.push_back({from + m, from + m + apart});
        return ends;
    };
    auto chains = [](std::vector<std::pair<int32_t, int32_t>> starts) {
        std::vector<std::pair<int32_t, int32_t>> ends;
        for (auto [start, length] : starts)
            for (int32_t m = 0; m < length; ++m) ends.push_back({start + m, start + m + 1});
        return ends;
    };
    // `rows` rows of `length` links from node from + r * rowStride + m to `apart` nodes on.
    auto rows = [](int32_t from, int32_t rowStride, int32_t length, int32_t rows, int32_t apart) {
        std::vector<std::pair<int32_t, int32_t>> ends;
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t m = 0; m < length; ++m)
                ends.push_back({from + r * rowStride + m, from + r * rowStride + m + apart});
        return ends;
    };
    auto joined = [](std::vector<std::pair<int32_t, int32_t>> first,
                     const std::vector<std::pair<int32_t, int32_t>> &then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    const Table tables[] = {
        {"seconds two nodes on", run(0, 2, 9)},
        {"seconds three nodes on", run(0, 3, 9)},
        {"seconds four nodes on", run(0, 4, 9)},
        {"seconds four nodes on, three to a chain", run(0, 4, 12)},
        {"seconds five nodes on, two to a chain", run(3, 5, 10)},
        {"seconds six nodes on, chains of unequal length", run(0, 6, 13)},
        {"seconds four nodes back", run(20, -4, 7)},
        {"seconds on the firsts", run(0, 0, 6)},
        {"seconds four and a half nodes on", run(0, 4, 12), 2},
        {"chains meeting end to start", chains({{0, 5}, {5, 5}, {10, 5}, {15, 5}, {20, 5}})},
        {"chains overlapping", chains({{0, 5}, {3, 5}, {9, 5}, {15, 5}})},
        {"chains a node apart", chains({{0, 5}, {6, 5}, {12, 5}, {18, 5}, {24, 5}, {30, 5}})},
        {"chains of unequal length", chains({{0, 5}, {6, 4}, {11, 5}, {17, 5}, {23, 3}})},
        {"diagonals", rows(1, 6, 5, 8, 7)},
        {"diagonals, more rows than lanes", rows(0, 6, 5, 19, 7)},
        {"diagonals, rows a node too close", rows(0, 5, 5, 8, 6)},
        {"diagonals, rows a node too far", rows(0, 7, 5, 8, 7)},
        {"diagonals, a shorter last row", joined(rows(0, 8, 6, 5, 9), rows(40, 8, 5, 1, 9))},
        {"diagonals, seconds half a node on", rows(0, 6, 5, 8, 7), 2},
    };
    for (const RelaxSet set : relaxSets()) {
        for (const Table &table : tables) {
            SCOPED_TRACE(testing::Message() << table.name << ", instruction set " << set);
            ClothSetup setup;
            setup.columns = 64, setup.rows = 2;
            setup.fixation = FixationFree;
            TestCloth test(setup);
            ClothState &cloth = test.cloth;
            crumple(cloth, 7, false);
            std::vector<ClothLink> links;
            for (auto [a, b] : table.ends)
                links.push_back({4 * a, 4 * b + table.secondShift, 0.05f * (b - a)});
            cloth.links = links.data();
            cloth.linkCount = static_cast<int32_t>(links.size());
            expectSweepsMatch(test, 5, [&] {
                relaxTablePassesWith(set, &cloth.current->x, links.data(), cloth.linkCount, 5);
            });
        }
    }
}
}  // namespace
