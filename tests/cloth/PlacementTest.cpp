// Placement, fixation and the link table.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <functional>
#include <set>
#include <vector>

#include "tests/cloth/TestCloth.h"

namespace {
// Reads the last row, which is the top edge because row 0 lies at the bottom. A node counts as
// pinned when its weight is exactly zero. The index has no sheet offset, so for a cloth of two
// sheets this looks at the first one.
std::set<int32_t> pinnedColumnsOfTopRow(const ClothState &cloth) {
    std::set<int32_t> pinned;
    for (int32_t j = 0; j < cloth.columns; ++j)
        if (cloth.current[(cloth.rows - 1) * cloth.columns + j].w == 0.0f) pinned.insert(j);
    return pinned;
}
}  // namespace

TEST(ClothFixation, TieSpacingFollowsTheEdgeAndTheFrequency) {
    struct Case {
        uint8_t frequency;
        int32_t nodes, spacing;
    };
    // The expected spacings fit (nodes - 1) divided in whole numbers by 5, 8 and 12 for
    // frequencies 1, 2 and 3, and raised to at least 1: 39 / 5 gives 7, 40 / 5 gives 8, and 4 / 5
    // gives 0, hence 1. Frequencies 0, 4 and 255 are expected to act like 1.
    const Case cases[] = {{1, 40, 7}, {1, 41, 8}, {1, 5, 1},  {1, 6, 1},  {1, 11, 2},
                          {2, 8, 1},  {2, 9, 1},  {2, 17, 2}, {3, 12, 1}, {3, 13, 1},
                          {3, 25, 2}, {1, 2, 1},  {0, 40, 7}, {4, 40, 7}, {255, 41, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.frequency) << " " << c.nodes);
        ClothState cloth = newClothState();
        cloth.tieFrequency = c.frequency;
        EXPECT_EQ(tieSpacing(cloth, c.nodes), c.spacing);
    }
}

TEST(ClothFixation, TopTiedPinsTheSpacingAndTheLastColumn) {
    ClothSetup setup;
    TestCloth forty(setup);
    // Multiples of the spacing 7 end at 35, so column 39 is in the set through the last-column
    // rule. With 41 columns the spacing is 8 and column 40 is itself a multiple.
    EXPECT_EQ(pinnedColumnsOfTopRow(forty.cloth), (std::set<int32_t>{0, 7, 14, 21, 28, 35, 39}));
    setup.columns = 41;
    TestCloth fortyOne(setup);
    EXPECT_EQ(pinnedColumnsOfTopRow(fortyOne.cloth), (std::set<int32_t>{0, 8, 16, 24, 32, 40}));
}

// A 12 x 12 sheet: tie spacing 2 along both edges, so tie points are 0, 2, ..., 10 and 11.
TEST(ClothFixation, EveryModePinsItsNodesAndTouchesOnlyWeights) {
    const int32_t n = 12, last = n - 1;
    // The last index is 11, an odd number, so the even test alone would miss it.
    auto tie = [&](int32_t k) { return k % 2 == 0 || k == last; };
    auto corner = [&](int32_t i, int32_t j) {
        return (i == 0 || i == last) && (j == 0 || j == last);
    };
    auto edge = [&](int32_t i, int32_t j) { return i == 0 || i == last || j == 0 || j == last; };
    using Pins = std::function<bool(int32_t, int32_t)>;
    // Column 0 is the left edge and the last row the top. Modes 2 to 5 take the two corners of the
    // left, top, right and bottom edge in turn, 7 to 10 the tie points of those edges, and 12 to
    // 15 the whole edges. Modes 0, 1 and 17 must pin nothing.
    const std::vector<std::pair<int, Pins>> modes = {
        {0, [](int32_t, int32_t) { return false; }},
        {1, [](int32_t, int32_t) { return false; }},
        {2, [&](int32_t i, int32_t j) { return j == 0 && (i == 0 || i == last); }},
        {3, [&](int32_t i, int32_t j) { return i == last && (j == 0 || j == last); }},
        {4, [&](int32_t i, int32_t j) { return j == last && (i == 0 || i == last); }},
        {5, [&](int32_t i, int32_t j) { return i == 0 && (j == 0 || j == last); }},
        {6, corner},
        {7, [&](int32_t i, int32_t j) { return j == 0 && tie(i); }},
        {8, [&](int32_t i, int32_t j) { return i == last && tie(j); }},
        {9, [&](int32_t i, int32_t j) { return j == last && tie(i); }},
        {10, [&](int32_t i, int32_t j) { return i == 0 && tie(j); }},
        {11,
         [&](int32_t i, int32_t j) {
             return ((j == 0 || j == last) && tie(i)) || ((i == 0 || i == last) && tie(j));
         }},
        {12, [&](int32_t, int32_t j) { return j == 0; }},
        {13, [&](int32_t i, int32_t) { return i == last; }},
        {14, [&](int32_t, int32_t j) { return j == last; }},
        {15, [&](int32_t i, int32_t) { return i == 0; }},
        {16, edge},
        {17, [](int32_t, int32_t) { return false; }},
    };
    ClothSetup setup;
    setup.columns = setup.rows = n;
    TestCloth sheet(setup);
    ClothState &cloth = sheet.cloth;
    std::vector<ClothNode> buffer(n * n);
    for (const auto &[mode, pinned] : modes) {
        SCOPED_TRACE(mode);
        // Refilled for each mode, so pins of the previous mode cannot carry over. The weight -7 is
        // neither zero nor the free weight, so a node that the call skips shows up. Coordinates
        // that differ from node to node expose a misplaced write.
        for (int32_t k = 0; k < n * n; ++k)
            buffer[k] = ClothNode{k + 0.5f, -k - 0.25f, 3.0f, -7.0f};
        applyFixation(cloth, static_cast<uint8_t>(mode), buffer.data());
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j) {
                const int32_t k = i * n + j;
                SCOPED_TRACE(testing::Message() << "node " << i << ", " << j);
                EXPECT_EQ(buffer[k].w, pinned(i, j) ? 0.0f : cloth.freeWeight);
                EXPECT_EQ(buffer[k].x, k + 0.5f);
                EXPECT_EQ(buffer[k].y, -k - 0.25f);
                EXPECT_EQ(buffer[k].z, 3.0f);
            }
    }
}

TEST(ClothPlacement, SheetsSpanTheExtentAndStartAtRest) {
    ClothSetup setup;
    TestCloth one(setup);
    // The sheet is 5 wide and 5 high, centred on the origin in x and y. The edges are compared
    // exactly, so rounding that built up from column to column would fail here.
    EXPECT_EQ(one.at(0, 0, 0).x, -2.5f);
    EXPECT_EQ(one.at(0, 0, 0).y, 2.5f);  // row 0 is the bottom edge, +y down
    EXPECT_EQ(one.at(0, 39, 39).x, 2.5f);
    EXPECT_EQ(one.at(0, 39, 39).y, -2.5f);
    EXPECT_EQ(one.at(0, 20, 20).z, 1.0f);

    setup.twoSheets = true;
    TestCloth two(setup);
    ClothState &cloth = two.cloth;
    EXPECT_EQ(two.at(0, 0, 0).x, -2.5f);
    // Each half keeps all 40 columns but spans 2.5 instead of 5, so its columns are half as far
    // apart as its rows. The halves share x = 0 but lie 0.5 apart in z.
    EXPECT_EQ(two.at(0, 5, 39).x, 0.0f);
    EXPECT_EQ(two.at(1, 5, 0).x, 0.0f);  // the halves meet at x = 0
    EXPECT_EQ(two.at(1, 5, 39).x, 2.5f);
    EXPECT_EQ(two.at(0, 3, 3).z, 1.0f);
    EXPECT_EQ(two.at(1, 3, 3).z, 1.5f);
    EXPECT_EQ(two.at(1, 39, 39).y, -2.5f);

    // Placement alone already leaves both buffers of both sheets equal, weights included.
    placeTwoSheets(cloth, FixationTopTied);
    EXPECT_EQ(cloth.current, cloth.positionsA);
    EXPECT_EQ(cloth.previous, cloth.positionsB);
    // Equal positions in the current and the previous buffer mean no displacement to start from.
    // Comparing bytes covers the weights too.
    EXPECT_EQ(memcmp(cloth.positionsA, cloth.positionsB, cloth.nodeCount * sizeof(ClothNode)), 0);
    // Row 39 is the top and column 7 the second tie point at spacing 7. The node just below it
    // must keep the free weight of 10.
    EXPECT_EQ(cloth.positionsA[two.index(1, 39, 7)].w, 0.0f);
    EXPECT_EQ(cloth.positionsA[two.index(1, 38, 7)].w, 10.0f);
}

TEST(ClothPlacement, LinksAreHorizontalThenVerticalThenDiagonalRowByRow) {
    // Ends are given here as node numbers. The cloth's table holds offsets into the nodes seen as
    // floats, four to a node, hence the factor 4 in the comparison.
    struct Link {
        int32_t first, second;
        float rest;
    };
    auto expectLinks = [](const ClothState &cloth, const std::vector<Link> &expected) {
        // A wrong count leaves the lambda at once, before the loop could read past the end of the
        // table.
        ASSERT_EQ(cloth.linkCount, static_cast<int32_t>(expected.size()));
        for (size_t l = 0; l < expected.size(); ++l) {
            SCOPED_TRACE(l);
            EXPECT_EQ(cloth.links[l].first, 4 * expected[l].first);
            EXPECT_EQ(cloth.links[l].second, 4 * expected[l].second);
            EXPECT_FLOAT_EQ(cloth.links[l].restLength, expected[l].rest);
        }
    };
    ClothSetup setup;
    setup.columns = 3, setup.rows = 2;
    TestCloth wide(setup);
    const float d = sqrtf(2.5f * 2.5f + 25.0f);
    // Three columns over a width of 5 are 2.5 apart, and the two rows are 5 apart. That gives 2 x
    // 2 horizontal, 3 vertical and 2 diagonal links. Diagonals run one way only, from a node to
    // the one a row up and a column right, as 0 to 4.
    expectLinks(wide.cloth, {{0, 1, 2.5f},
                             {1, 2, 2.5f},
                             {3, 4, 2.5f},
                             {4, 5, 2.5f},  // horizontal
                             {0, 3, 5.0f},
                             {1, 4, 5.0f},
                             {2, 5, 5.0f},  // vertical
                             {0, 4, d},
                             {1, 5, d}});  // diagonal

    setup.columns = 2;
    TestCloth square(setup);
    EXPECT_EQ(square.cloth.nodeCount, 4);
    const float s = sqrtf(50.0f);
    expectLinks(square.cloth, {{0, 1, 5}, {2, 3, 5}, {0, 2, 5}, {1, 3, 5}, {0, 3, s}});

    setup.twoSheets = true;
    TestCloth halves(setup);
    EXPECT_EQ(halves.cloth.nodeCount, 8);
    const float h = sqrtf(2.5f * 2.5f + 25.0f);
    // The second half repeats the five links of the first with 4 added to each node. No link joins
    // the halves, although nodes 1 and 4 have the same x and y.
    expectLinks(halves.cloth, {{0, 1, 2.5f},
                               {2, 3, 2.5f},
                               {0, 2, 5},
                               {1, 3, 5},
                               {0, 3, h},
                               {4, 5, 2.5f},
                               {6, 7, 2.5f},
                               {4, 6, 5},
                               {5, 7, 5},
                               {4, 7, h}});
}
