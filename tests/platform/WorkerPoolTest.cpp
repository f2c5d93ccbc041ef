// The worker pool: every task runs once, no two at once under one thread number, callers on
// several threads take turns, the environment sets the default, and a stopped or destroyed pool
// leaves no thread behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "WorkerPool.h"
#include "tests/platform/ThreadCount.h"

namespace {

constexpr const char *kVariable = "VELUMO_WORKER_POOL_TEST_THREADS";

void setVariable(const char *value) {
#if defined(_WIN32)
    _putenv_s(kVariable, value ? value : "");
#else
    if (value)
        setenv(kVariable, value, 1);
    else
        unsetenv(kVariable);
#endif
}

// Thread numbers in use, shared by the calls that must keep them apart.
struct Numbers {
    explicit Numbers(int32_t threads) : busy(size_t(threads)) {}
    std::vector<std::atomic<bool>> busy;
    std::atomic<int> clashes{0};
};

// Counts each task's runs in one call, and fails a task that finds its thread number in use.
struct Tally {
    Tally(int32_t tasks, Numbers &numbers) : runs(size_t(tasks)), numbers(numbers) {}
    void task(int32_t t, int32_t thread) {
        auto &busy = numbers.busy;
        if (thread < 0 || thread >= int32_t(busy.size()) || busy[size_t(thread)].exchange(true)) {
            numbers.clashes.fetch_add(1);
            return;
        }
        runs[size_t(t)].fetch_add(1);
        busy[size_t(thread)].store(false);
    }
    bool eachOnce() const {
        for (const auto &r : runs)
            if (r.load() != 1) return false;
        return numbers.clashes.load() == 0;
    }
    std::vector<std::atomic<int>> runs;
    Numbers &numbers;
};

TEST(WorkerPool, EveryTaskRunsOnceAndThreadNumbersAreNeverShared) {
    for (WorkerPool::AfterCall afterCall :
         {WorkerPool::AfterCall::Spin, WorkerPool::AfterCall::Sleep}) {
        WorkerPool pool(kVariable, 8, afterCall);
        for (int32_t limit : {1, 2, 3, 8}) {
            pool.setLimit(limit);
            ASSERT_EQ(pool.threads(), limit);
            // Back-to-back calls find spinning workers still spinning; a stop makes the next call
            // start them again.
            for (int round = 0; round < 200; ++round) {
                for (int32_t tasks : {0, 1, 2, 5, 64}) {
                    Numbers numbers(pool.mostThreads());
                    Tally tally(tasks, numbers);
                    pool.run(tasks, [&](int32_t t, int32_t thread) { tally.task(t, thread); });
                    ASSERT_TRUE(tally.eachOnce()) << limit << " threads, " << tasks << " tasks";
                }
                if (round == 100) pool.stop();
            }
        }
        pool.setLimit(0);
        EXPECT_EQ(pool.threads(), 1);
        pool.setLimit(100);
        EXPECT_EQ(pool.threads(), 8);
        pool.stop();  // on Windows destroying a pool leaves its workers running
    }
}

// Waiting calls keep thread numbers apart; calls that run on their caller when the pool is busy
// share number 0 with the call that has the workers, so there each call has numbers of its own.
TEST(WorkerPool, CallsFromTwoThreadsAtOnceAllFinish) {
    for (WorkerPool::WhenBusy whenBusy :
         {WorkerPool::WhenBusy::Wait, WorkerPool::WhenBusy::RunOnCaller}) {
        WorkerPool pool(kVariable, 4, WorkerPool::AfterCall::Spin, whenBusy);
        pool.setLimit(4);
        const bool wait = whenBusy == WorkerPool::WhenBusy::Wait;
        Numbers shared(pool.mostThreads());
        std::atomic<int> failures{0};
        auto caller = [&] {
            for (int round = 0; round < 300; ++round) {
                Numbers own(pool.mostThreads());
                Tally tally(37, wait ? shared : own);
                pool.run(37, [&](int32_t t, int32_t thread) { tally.task(t, thread); });
                if (!tally.eachOnce()) failures.fetch_add(1);
            }
        };
        std::thread a(caller), b(caller);
        a.join();
        b.join();
        EXPECT_EQ(failures.load(), 0) << (wait ? "waiting" : "on the caller when busy");
        pool.stop();
    }
}

TEST(WorkerPool, ACallFromInsideATaskRunsOnItsCallerWhenBusy) {
    WorkerPool pool(kVariable, 4, WorkerPool::AfterCall::Sleep, WorkerPool::WhenBusy::RunOnCaller);
    pool.setLimit(4);
    std::atomic<int> inner{0};
    pool.run(8, [&](int32_t, int32_t) {
        pool.run(5, [&](int32_t, int32_t thread) { inner.fetch_add(thread == 0 ? 1 : 100); });
    });
    EXPECT_EQ(inner.load(), 40);
    pool.stop();
}

TEST(WorkerPool, TheEnvironmentSetsTheDefaultWithinTheCap) {
    const int32_t processors = processorCount() < 6 ? processorCount() : 6;
    const struct {
        const char *value;
        int32_t threads;
    } cases[] = {{"3", 3},           {"1", 1},           {"40", 6},        {"0", processors},
                 {"-2", processors}, {"2x", processors}, {"", processors}, {nullptr, processors}};
    for (const auto &c : cases) {
        setVariable(c.value);
        WorkerPool pool(kVariable, 6);
        EXPECT_EQ(pool.threads(), c.threads) << (c.value ? c.value : "unset");
        EXPECT_EQ(pool.defaultThreads(), c.threads);
    }
    setVariable(nullptr);
}

TEST(WorkerPool, AStoppedOrDestroyedPoolLeavesNoThreadBehind) {
    const int before = velumo::test::processThreadCount();
    auto pool = std::make_unique<WorkerPool>(kVariable, 4);
    pool->setLimit(4);
    std::atomic<int> done{0};
    pool->run(16, [&](int32_t, int32_t) { done.fetch_add(1); });
    EXPECT_EQ(done.load(), 16);
    EXPECT_EQ(velumo::test::threadCountSettlingAt(before + 3), before + 3);
    pool->stop();
    EXPECT_EQ(velumo::test::threadCountSettlingAt(before), before);
    pool->run(16, [&](int32_t, int32_t) { done.fetch_add(1); });
    EXPECT_EQ(done.load(), 32);
    EXPECT_EQ(velumo::test::threadCountSettlingAt(before + 3), before + 3);
#if defined(_WIN32)
    pool->stop();  // as a module does before it can be unloaded, the only way there
#endif
    pool.reset();
    EXPECT_EQ(velumo::test::threadCountSettlingAt(before), before);
}

}  // namespace
