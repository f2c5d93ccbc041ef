// The cloth's worker threads: every task runs once whatever the limit, and a theatre stepped on
// several threads gives the same bits as on one.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <vector>

#include "cloth/StepThreads.h"
#include "tests/cloth/TestCloth.h"

namespace {

struct Tally {
    std::vector<std::atomic<int32_t>> runs;
    explicit Tally(int32_t tasks) : runs(static_cast<size_t>(tasks)) {}
};

void countRun(void *context, int32_t task) {
    static_cast<Tally *>(context)->runs[static_cast<size_t>(task)].fetch_add(1);
}

class StepThreads : public ::testing::Test {
  protected:
    void TearDown() override { setStepThreadLimit(stepThreadDefault); }
    const int32_t stepThreadDefault = stepThreadCount();
};

TEST_F(StepThreads, EveryTaskRunsExactlyOnce) {
    for (int32_t limit : {1, 2, 3, 8}) {
        setStepThreadLimit(limit);
        EXPECT_EQ(stepThreadCount(), limit);
        // Back-to-back calls find the workers still spinning; a pause finds them asleep.
        for (int32_t round = 0; round < 200; ++round) {
            for (int32_t tasks : {0, 1, 2, 5, 64}) {
                SCOPED_TRACE(testing::Message() << limit << " threads, " << tasks << " tasks");
                Tally tally(tasks);
                runStepTasks(tasks, countRun, &tally);
                for (int32_t t = 0; t < tasks; ++t) ASSERT_EQ(tally.runs[size_t(t)].load(), 1);
            }
            if (round == 100) stopStepThreads();  // the next call starts them again
        }
    }
    setStepThreadLimit(0);
    EXPECT_EQ(stepThreadCount(), 1);
}

// Positions, previous positions, forces and normals of every node after `steps` steps.
std::vector<ClothNode> stepped(const ClothSetup &setup, int32_t threads, int32_t steps) {
    setStepThreadLimit(threads);
    TestCloth c(setup);
    runSteps(steps);
    std::vector<ClothNode> all;
    for (const ClothNode *buffer : {cloth.current, cloth.previous, cloth.forces, cloth.normals})
        all.insert(all.end(), buffer, buffer + cloth.nodeCount);
    return all;
}

TEST_F(StepThreads, TheatreStepsTheSameOnAnyNumberOfThreads) {
    ClothSetup windy = theatreDefaults();
    windy.windForce = 40.0f;
    windy.windDirectionXZ = 30.0f;
    ClothSetup closing = theatreDefaults();
    closing.motionSpeed = -0.01f;
    closing.foldingSpeed = 0.004f;
    closing.tieFrequency = 3;
    closing.columns = 23;
    closing.rows = 31;
    for (const ClothSetup &setup : {theatreDefaults(), windy, closing}) {
        const std::vector<ClothNode> one = stepped(setup, 1, 120);
        for (int32_t threads : {2, 4}) {
            const std::vector<ClothNode> many = stepped(setup, threads, 120);
            ASSERT_EQ(one.size(), many.size());
            EXPECT_EQ(memcmp(one.data(), many.data(), one.size() * sizeof(ClothNode)), 0)
                << threads << " threads";
        }
    }
}

}  // namespace
