// Linux and Windows must simulate the theatre scenario alike: every coordinate within 1e-5 of
// the cloth's extent of the result written natively.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>

#include "tests/cloth/TheatreScenario.h"

TEST(ClothGolden, TheatreScenarioMatchesTheNativeResult) {
    std::vector<float> golden;
    ASSERT_TRUE(readGoldenPositions(kTheatreGoldenFile, golden)) << kTheatreGoldenFile;
    const std::vector<float> positions = runTheatreScenario();
    ASSERT_EQ(positions.size(), golden.size());

    float extent = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float low = INFINITY, high = -INFINITY;
        for (size_t k = axis; k < golden.size(); k += 3)
            low = std::min(low, golden[k]), high = std::max(high, golden[k]);
        extent = std::max(extent, high - low);
    }
    ASSERT_GT(extent, 4.0f);
    float worst = 0.0f;
    size_t worstAt = 0;
    for (size_t k = 0; k < golden.size(); ++k)
        if (fabsf(positions[k] - golden[k]) > worst)
            worst = fabsf(positions[k] - golden[k]), worstAt = k;
    EXPECT_LE(worst, 1e-5f * extent) << "node " << worstAt / 3 << " axis " << worstAt % 3;
}
