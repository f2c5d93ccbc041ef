// The frame index of a render: current time over the local time step, truncated toward zero.
#include <gtest/gtest.h>

#include <climits>

#include "render/SimulationSchedule.h"

namespace {
TEST(FrameIndex, TruncatesTowardZeroAndSurvivesEveryTime) {
    const struct {
        A_long time, step;
        int32_t frame;
    } cases[] = {{5000, 1000, 5},
                 {2999, 1000, 2},
                 {-2500, 1000, -2},
                 {7, 0, 0},
                 {-7, 0, 0},
                 {3000, -1000, -3},
                 {INT_MIN, -1, INT_MAX},
                 {INT_MIN, 1, INT_MIN},
                 {INT_MAX, 2, INT_MAX / 2}};
    for (const auto &c : cases) {
        PF_InData in{};
        in.current_time = c.time;
        in.local_time_step = c.step;
        EXPECT_EQ(frameIndexOf(&in), c.frame) << c.time << " / " << c.step;
    }
}
}  // namespace
