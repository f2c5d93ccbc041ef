// The hashed sweep when its scratch memory is refused: run with the first page allocation of the
// process failing, it must still give the all-pairs result, and get its memory on a later step.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "cloth/Cloth.h"
#include "cloth/RepulsionGrid.h"
#include "tests/cloth/RepulsionFixtures.h"

TEST(RepulsionGridWithoutMemory, RefusedScratchFallsBackToTheAllPairsSweep) {
    ASSERT_NE(nullptr, getenv("VELUMO_FAIL_PAGE_ALLOC"));
    BareCloth bare;
    ClothState &cloth = bare.cloth;
    cloth.columns = 12;
    cloth.rows = 12;
    cloth.twoSheets = 0;
    cloth.nodeCount = 144;
    std::vector<ClothNode> start(144);
    uint32_t state = 1;
    for (ClothNode &n : start) {
        // Each node lands a few radii from the others at most, so pushes are plentiful.
        state = state * 1664525u + 1013904223u;
        n = {static_cast<float>(state >> 24) / 256.0f,
             static_cast<float>(state >> 16 & 255) / 256.0f,
             static_cast<float>(state >> 8 & 255) / 256.0f, 1.0f};
    }
    for (int sweep = 0; sweep < 2; ++sweep) {
        std::vector<ClothNode> expected = start, actual = start;
        cloth.current = expected.data();
        repelSweep(cloth);
        cloth.current = actual.data();
        repelSweepGrid(cloth);
        EXPECT_EQ(0, memcmp(expected.data(), actual.data(), start.size() * sizeof(ClothNode)));
        EXPECT_NE(0, memcmp(expected.data(), start.data(), start.size() * sizeof(ClothNode)));
        EXPECT_EQ(sweep == 0, bare.scratch.repulsion.pages == nullptr) << "sweep " << sweep;
    }
}
