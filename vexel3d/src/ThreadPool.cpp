/*
 * Spreads numbered tasks over the calling thread and its workers, one job at a time. runErased()
 * publishes a job under mutex_ and advances generation_ to wake the workers. They and the caller
 * claim tasks in drain() until none remain, and the caller waits for finished_ before it returns.
 */
#include "ThreadPool.h"

#include <algorithm>
#include <cstdlib>

namespace vexel3d {

namespace {

constexpr int kMostThreads = 64;

// VEXEL3D_THREADS when it holds a positive number, else one thread per processor.
int threadsToStart() {
    if (const char *setting = std::getenv("VEXEL3D_THREADS")) {
        char *end = nullptr;
        const long n = std::strtol(setting, &end, 10);
        if (end != setting && *end == '\0' && n > 0) return int(std::min<long>(n, kMostThreads));
    }
    // hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into 1.
    return std::clamp(int(std::thread::hardware_concurrency()), 1, kMostThreads);
}

}  // namespace

ThreadPool &ThreadPool::shared() {
    static ThreadPool *pool = new ThreadPool(threadsToStart());
    return *pool;
}

ThreadPool::ThreadPool(int threads) {
    threads = std::max(threads, 1);
    for (int i = 1; i < threads; ++i) {
        try {
            workers_.emplace_back([this, i] { workerLoop(i); });
        } catch (...) {
            break;  // fewer threads than asked for: the pool still works
        }
    }
    limit_ = maxThreads();
}

void ThreadPool::setLimit(int threads) {
    std::lock_guard<std::mutex> job(jobMutex_);
    limit_ = std::clamp(threads, 1, maxThreads());
}

void ThreadPool::drain(int thread) {
    // Each fetch_add hands out a different index, so no task runs twice; an index at or past
    // tasks_ ends the loop.
    for (int task = next_.fetch_add(1); task < tasks_; task = next_.fetch_add(1))
        fn_(context_, task, thread);
}

void ThreadPool::runErased(int tasks, TaskFn fn, void *context) {
    if (tasks <= 0) return;
    std::lock_guard<std::mutex> job(jobMutex_);
    int participants = std::min(limit_.load(), tasks);
    if (participants <= 1) {
        for (int task = 0; task < tasks; ++task) fn(context, task, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fn_ = fn;
        context_ = context;
        tasks_ = tasks;
        participants_ = participants;
        next_ = 0;
        finished_ = 0;
        ++generation_;
    }
    wake_.notify_all();
    drain(0);
    std::unique_lock<std::mutex> lock(mutex_);
    // This wait keeps the caller's body alive and the job fields unchanged while workers use them.
    // With 4 participants it waits for 3, the caller being the fourth.
    done_.wait(lock, [&] { return finished_ == participants - 1; });
}

void ThreadPool::workerLoop(int thread) {
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return generation_ != seen; });
            seen = generation_;
            // Workers beyond this job's share go back to waiting and must not count in finished_.
            if (thread >= participants_) continue;
        }
        drain(thread);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++finished_;
        }
        done_.notify_one();
    }
}

}  // namespace vexel3d
