// A module's worker threads for work cut into independent tasks: a call hands its tasks to the
// workers and to the caller, and returns when every one is done. Each module that needs threads
// compiles this in and keeps a pool of its own, so modules never share threads or state.
//
// Workers start at the first call that can use them and stay, asleep between calls (or spinning
// a short while first, see AfterCall), until stop(). The pool's own storage is all there is of it:
// a module whose pool has been stopped (or destroyed, which stops it except on Windows) leaves no
// thread and no system object behind when it is unloaded.
#pragma once

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <type_traits>

#include "Thread.h"

// `thread` is in [0, WorkerPool::mostThreads()) and names the per-thread scratch a task may use:
// no two tasks run at once under the same number. The caller's thread is 0.
typedef void (*WorkerTask)(void *context, int32_t task, int32_t thread);

// The processors the system offers, at least 1.
int32_t processorCount();

class WorkerPool {
  public:
    static constexpr int32_t kMostThreads = 64;

    // What a call does while another call has the workers: wait for its turn, or run all its
    // tasks on its caller, under thread number 0 (for tasks that keep no per-thread scratch; a
    // call from inside a task then finishes too).
    enum class WhenBusy { Wait, RunOnCaller };
    // What a worker does after a call it took part in: spin for 300 microseconds before it sleeps,
    // for callers whose calls come in quick runs of short tasks (whose caller spins too while the
    // last tasks finish), or sleep at once (and the caller sleeps until the last task is done).
    enum class AfterCall { Spin, Sleep };

    // Up to `mostThreads` threads (at most kMostThreads), the caller's included. The limit starts,
    // at the first call, at the positive number in the environment variable `environment`, else at
    // one thread per processor, and never above mostThreads.
    WorkerPool(const char *environment, int32_t mostThreads, AfterCall afterCall = AfterCall::Sleep,
               WhenBusy whenBusy = WhenBusy::Wait);
    // Stops the workers, except on Windows, where a library's unload notification holds the
    // loader lock that an ending thread needs: there the owner calls stop() first (a module before
    // it can be unloaded), but for a pool that lives until process exit, whose threads the system
    // has ended by then.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // Runs fn(context, task, thread) for every task in [0, tasks) on up to threads() threads and
    // returns when all are done; see WhenBusy for calls from several threads (with Wait, never
    // call it from inside a task). The caller takes tasks too, so every call finishes even when
    // no worker could start.
    void run(int32_t tasks, WorkerTask fn, void *context);
    // The same with body(task, thread).
    template <class Body>
    void run(int32_t tasks, Body &&body) {
        using B = std::remove_reference_t<Body>;
        run(
            tasks,
            [](void *context, int32_t task, int32_t thread) {
                (*static_cast<B *>(context))(task, thread);
            },
            const_cast<void *>(static_cast<const void *>(&body)));
    }

    // Threads a call may use, the caller's included.
    int32_t threads();
    int32_t mostThreads() const { return most_; }
    // The limit the pool starts with (see the constructor).
    int32_t defaultThreads() const;
    // Clamped to [1, mostThreads()]; for the calls that start after it.
    void setLimit(int32_t threads);

    // Ends the workers and waits until they have left, after the call running now, if any; the
    // next call starts them again.
    void stop();

  private:
    struct Job {
        WorkerTask fn;
        void *context;
        int32_t tasks;
    };
    // Each counter on a cache line of its own: the ones that change while a call runs would
    // otherwise slow every thread that polls the gate.
    template <class T>
    struct alignas(64) Line {
        std::atomic<T> value{0};
    };
    struct Worker {
        WorkerPool *pool;
        int32_t index;
    };

    static void workerMain(void *worker);
    void workerLoop(int32_t index);
    void drain(int32_t thread);
    bool hasNewJob(uint32_t seen, int32_t index) const;
    bool awaitJob(uint32_t seen, int32_t index, bool spin);
    void startWorkers(int32_t threads);

    const char *environment_;
    int32_t most_;
    AfterCall afterCall_;
    WhenBusy whenBusy_;
    Job job_{};
    Line<uint32_t> gate_;         // odd while the caller writes the next job
    Line<int32_t> participants_;  // threads of the open job, the caller's included
    Line<int32_t> active_;        // workers looking at the job
    Line<int32_t> nextTask_;
    Line<int32_t> doneTasks_;
    Line<int32_t> sleepers_;
    std::atomic<int32_t> limit_{0};  // 0 until read from the settings
    std::atomic<bool> quitting_{false};
    std::atomic<bool> taken_{false};  // a call or stop() has the workers
    // Built in place, and destroyed only when no worker is left: a condition variable that
    // threads still sleep on, as at process exit on Windows, cannot be destroyed.
    alignas(std::mutex) unsigned char callersBytes_[sizeof(std::mutex)];
    alignas(std::mutex) unsigned char sleepBytes_[sizeof(std::mutex)];
    alignas(std::condition_variable) unsigned char wakeBytes_[sizeof(std::condition_variable)];
    alignas(std::condition_variable) unsigned char doneBytes_[sizeof(std::condition_variable)];
    std::mutex &callers_;  // the calls that wait for their turn, and stop()
    std::mutex &sleepMutex_;
    std::condition_variable &wake_;
    std::condition_variable &done_;  // the caller of a pool that sleeps waits here for its tasks
    ThreadHandle workers_[kMostThreads];
    Worker workerArgs_[kMostThreads];
    int32_t workerCount_ = 0;  // workers_[1 .. workerCount_]; slot 0 is the caller's
};
