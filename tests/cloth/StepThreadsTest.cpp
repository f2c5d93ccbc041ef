// The cloth's worker threads: every task runs once whatever the limit, a theatre stepped on
// several threads gives the same bits as on one, and two cloths stepped on two threads at once
// give the bits each gives alone.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <thread>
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
std::vector<ClothNode> stepped(const ClothSetup &setup, int32_t steps) {
    TestCloth c(setup);
    ClothState &cloth = c.cloth;
    runSteps(cloth, steps);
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
        setStepThreadLimit(1);
        const std::vector<ClothNode> one = stepped(setup, 120);
        for (int32_t threads : {2, 4}) {
            setStepThreadLimit(threads);
            const std::vector<ClothNode> many = stepped(setup, 120);
            ASSERT_EQ(one.size(), many.size());
            EXPECT_EQ(memcmp(one.data(), many.data(), one.size() * sizeof(ClothNode)), 0)
                << threads << " threads";
        }
    }
}

// Theatres and a tableau large enough for the step to spread over ranges of nodes and parts of
// the relaxation's lanes, with self-intersection, give the bits of the step on one thread.
TEST_F(StepThreads, LargeClothsStepTheSameOnAnyNumberOfThreads) {
    ClothSetup theatre = theatreDefaults();
    theatre.columns = 262, theatre.rows = 251;
    ClothSetup windy = theatre;
    windy.windForce = 40.0f;
    windy.windDirectionXZ = 30.0f;
    windy.tieFrequency = 3;
    ClothSetup tableau = theatre;
    tableau.twoSheets = false;
    tableau.columns = 367, tableau.rows = 359;
    for (const ClothSetup &setup : {theatre, windy, tableau}) {
        setStepThreadLimit(1);
        const std::vector<ClothNode> one = stepped(setup, 12);
        for (int32_t threads : {2, 3, 8}) {
            setStepThreadLimit(threads);
            const std::vector<ClothNode> many = stepped(setup, 12);
            ASSERT_EQ(one.size(), many.size());
            EXPECT_EQ(memcmp(one.data(), many.data(), one.size() * sizeof(ClothNode)), 0)
                << threads << " threads";
        }
    }
}

// Two sequences step on two threads, both with self-intersection, on grids of other sizes, so
// that anything of one cloth the other could reach would change its bits or overrun its memory.
TEST_F(StepThreads, TwoClothsSteppedAtOnceGiveTheBitsEachGivesAlone) {
    ClothSetup theatre = theatreDefaults();
    ClothSetup tableau;
    tableau.columns = 31, tableau.rows = 23;
    tableau.motionEnabled = 1, tableau.collisionMode = 2;
    tableau.motionSpeed = 0.004f, tableau.foldingSpeed = 0.02f;
    const std::vector<ClothNode> theatreAlone = stepped(theatre, 160);
    const std::vector<ClothNode> tableauAlone = stepped(tableau, 160);
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<ClothNode> theatreTogether, tableauTogether;
        std::thread other([&] { tableauTogether = stepped(tableau, 160); });
        theatreTogether = stepped(theatre, 160);
        other.join();
        ASSERT_EQ(theatreTogether.size(), theatreAlone.size());
        ASSERT_EQ(tableauTogether.size(), tableauAlone.size());
        EXPECT_EQ(memcmp(theatreTogether.data(), theatreAlone.data(),
                         theatreAlone.size() * sizeof(ClothNode)),
                  0);
        EXPECT_EQ(memcmp(tableauTogether.data(), tableauAlone.data(),
                         tableauAlone.size() * sizeof(ClothNode)),
                  0);
    }
}

}  // namespace
