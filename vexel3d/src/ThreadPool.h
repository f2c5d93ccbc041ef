// The worker threads that render screen tiles in parallel: started once, on the first draw, and
// kept for the life of the process.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vexel3d {

class ThreadPool {
  public:
    // The one pool of the process. It is never destroyed: joining threads while a library is
    // being unloaded deadlocks on Windows, and the process ends them anyway.
    static ThreadPool &shared();

    explicit ThreadPool(int threads);
    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;

    // Threads a job may use, the caller's included: 1 up to the threads started.
    int threads() const { return limit_.load(); }
    int maxThreads() const { return int(workers_.size()) + 1; }
    void setLimit(int threads);

    // Runs body(task, thread) for every task in [0, tasks), spread over up to threads() threads;
    // `thread` is in [0, threads()) and names the per-thread scratch a task may use. Returns when
    // every task is done.
    template <class Body>
    void run(int tasks, Body &&body) {
        auto trampoline = [](void *context, int task, int thread) {
            (*static_cast<Body *>(context))(task, thread);
        };
        runErased(tasks, trampoline, &body);
    }

  private:
    using TaskFn = void (*)(void *, int, int);
    void runErased(int tasks, TaskFn fn, void *context);
    void workerLoop(int thread);
    void drain(int thread);

    std::vector<std::thread> workers_;
    std::mutex jobMutex_;  // one job at a time
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::atomic<int> limit_{1};
    // The current job, written under mutex_ before generation_ moves on.
    TaskFn fn_ = nullptr;
    void *context_ = nullptr;
    int tasks_ = 0;
    int participants_ = 0;
    std::atomic<int> next_{0};
    int finished_ = 0;
    unsigned generation_ = 0;
};

}  // namespace vexel3d
