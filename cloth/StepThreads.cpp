// The cloth's worker pool, one in each plug-in module: up to eight threads.
#include "cloth/StepThreads.h"

#include "WorkerPool.h"

namespace {
constexpr int32_t mostThreads = 8;

// A step makes a few calls of short tasks in a row, so the workers spin between them. Two
// sequences may step at once on two threads: the one that finds the workers busy steps on its
// own thread rather than wait.
WorkerPool pool("VELUMO_CLOTH_THREADS", mostThreads, WorkerPool::AfterCall::Spin,
                WorkerPool::WhenBusy::RunOnCaller);

struct StepJob {
    StepTask fn;
    void *context;
};

void runStepTask(void *job, int32_t task, int32_t) {
    const StepJob &j = *static_cast<const StepJob *>(job);
    j.fn(j.context, task);
}
}  // namespace

void runStepTasks(int32_t tasks, StepTask fn, void *context) {
    StepJob job{fn, context};
    pool.run(tasks, runStepTask, &job);
}

int32_t stepThreadCount() {
    return pool.threads();
}

void setStepThreadLimit(int32_t threads) {
    pool.setLimit(threads);
}

void stopStepThreads() {
    pool.stop();
}
