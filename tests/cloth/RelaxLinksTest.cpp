// Relaxation of whole link tables against the plain sweep, one link after another in table order,
// compared bit for bit: grids of both layouts whose rows are too short, too few or just right for
// the grouped forms, crumpled, with pinned, coincident and non-finite nodes, and tables out of
// grid order.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "tests/cloth/TestCloth.h"

namespace {
// The reference: each link in table order.
void relaxOneByOne(float *p, const ClothLink *links, int32_t count) {
    for (int32_t l = 0; l < count; ++l) relaxLink(p, links[l]);
}

// Moves every node by a pseudo-random amount comparable to the link length, pins some, makes
// some coincide with a neighbour and, when asked, gives one node a non-finite coordinate.
void crumple(uint32_t seed, bool nonFinite) {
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

struct Grid {
    int32_t columns, rows;
    bool twoSheets;
};

class RelaxLinks : public ::testing::TestWithParam<Grid> {};

TEST_P(RelaxLinks, WholeTableMatchesTheOneByOneSweepBitForBit) {
    const Grid g = GetParam();
    enum Order { GridOrder, Reversed, Interleaved };
    for (const Order order : {GridOrder, Reversed, Interleaved}) {
        for (const bool nonFinite : {false, true}) {
            SCOPED_TRACE(testing::Message() << "order " << order << ", non-finite " << nonFinite);
            ClothSetup setup;
            setup.columns = g.columns, setup.rows = g.rows, setup.twoSheets = g.twoSheets;
            TestCloth test(setup);
            std::vector<ClothLink> table(cloth.links, cloth.links + cloth.linkCount);
            if (order == Reversed) std::reverse(table.begin(), table.end());
            if (order == Interleaved) {
                // Every other link first: rows of consecutive ends broken up.
                std::stable_partition(table.begin(), table.end(), [&](const ClothLink &l) {
                    return (&l - table.data()) % 2 == 0;
                });
            }
            std::copy(table.begin(), table.end(), cloth.links);
            crumple(static_cast<uint32_t>(g.columns * 131 + g.rows), nonFinite);
            std::vector<ClothNode> expected(cloth.current, cloth.current + cloth.nodeCount);
            for (int pass = 0; pass < 12; ++pass) {
                relaxLinks();
                relaxOneByOne(&expected[0].x, cloth.links, cloth.linkCount);
            }
            const float *want = &expected[0].x, *got = &cloth.current->x;
            int32_t differing = 0;
            for (size_t i = 0; i < 4 * expected.size(); ++i) {
                // A NaN's payload depends on which operand the compiler put first; NaN it stays.
                const bool bothNaN = isnan(want[i]) && isnan(got[i]);
                if (!bothNaN && memcmp(&want[i], &got[i], sizeof(float)) != 0) ++differing;
            }
            EXPECT_EQ(differing, 0);
            EXPECT_TRUE(test.guardsIntact());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Grids, RelaxLinks,
                         ::testing::Values(Grid{2, 2, false}, Grid{3, 5, false}, Grid{5, 3, false},
                                           Grid{4, 4, true}, Grid{6, 9, false}, Grid{9, 6, true},
                                           Grid{40, 40, true}, Grid{41, 13, false},
                                           Grid{17, 40, true}));
}  // namespace
