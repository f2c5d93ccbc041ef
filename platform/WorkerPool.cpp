// A call's tasks may last only tens of microseconds, with several calls in a row (the steps of a
// frame), so a worker of such a pool that took part in a call spins for a while before it sleeps,
// and the caller spins while the last tasks finish; in a pool whose workers sleep at once, the
// caller sleeps too. A call wakes
// only as many workers as it has tasks beyond the caller's, so that idle workers neither spin
// beside the busy ones nor fight over the job's counters.
//
// The job sits behind a gate: an odd gate means the caller is writing the next job, an even one
// that workers may take its tasks. A worker announces itself in `active` before it checks the gate
// again, and the caller waits for `active` to drop to zero before it writes, so no worker ever
// reads a job while it changes.
#include "WorkerPool.h"

#include <stdlib.h>

#include <chrono>
#include <new>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Longer than the gap between the calls of one frame, far shorter than the gap between frames.
constexpr auto kSpinTime = std::chrono::microseconds(300);

inline void spinPause() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

void waitUntil(const std::atomic<int32_t> &value, int32_t wanted) {
    for (int32_t spins = 1; value.load(std::memory_order_acquire) != wanted; ++spins) {
        spinPause();
        if (spins % 4096 == 0) std::this_thread::yield();
    }
}

int32_t clampThreads(long n, int32_t most) {
    return n < 1 ? 1 : n < most ? int32_t(n) : most;
}
}  // namespace

int32_t processorCount() {
    const unsigned n = std::thread::hardware_concurrency();
    return n < 1 ? 1 : n > 4096 ? 4096 : int32_t(n);
}

WorkerPool::WorkerPool(const char *environment, int32_t mostThreads, AfterCall afterCall,
                       WhenBusy whenBusy)
    : environment_(environment),
      most_(clampThreads(mostThreads, kMostThreads)),
      afterCall_(afterCall),
      whenBusy_(whenBusy),
      callers_(*new (callersBytes_) std::mutex),
      sleepMutex_(*new (sleepBytes_) std::mutex),
      wake_(*new (wakeBytes_) std::condition_variable),
      done_(*new (doneBytes_) std::condition_variable) {}

WorkerPool::~WorkerPool() {
#if !defined(_WIN32)
    stop();
#endif
    if (workerCount_ > 0) return;
    done_.~condition_variable();
    wake_.~condition_variable();
    sleepMutex_.~mutex();
    callers_.~mutex();
}

int32_t WorkerPool::defaultThreads() const {
    if (const char *setting = environment_ ? getenv(environment_) : nullptr) {
        char *end = nullptr;
        const long n = strtol(setting, &end, 10);
        if (end != setting && *end == '\0' && n > 0) return clampThreads(n, most_);
    }
    return clampThreads(processorCount(), most_);
}

int32_t WorkerPool::threads() {
    int32_t l = limit_.load(std::memory_order_relaxed);
    if (l == 0) {
        int32_t unset = 0;
        l = defaultThreads();
        if (!limit_.compare_exchange_strong(unset, l)) l = unset;
    }
    return l;
}

void WorkerPool::setLimit(int32_t threads) {
    limit_.store(clampThreads(threads, most_));
}

void WorkerPool::drain(int32_t thread) {
    const Job j = job_;
    for (int32_t t = nextTask_.value.fetch_add(1); t < j.tasks; t = nextTask_.value.fetch_add(1)) {
        j.fn(j.context, t, thread);
        const bool last = doneTasks_.value.fetch_add(1, std::memory_order_acq_rel) + 1 == j.tasks;
        if (last && afterCall_ == AfterCall::Sleep) {
            { std::lock_guard<std::mutex> lock(sleepMutex_); }
            done_.notify_one();
        }
    }
}

// Whether a job other than `seen` is open for worker `index`.
bool WorkerPool::hasNewJob(uint32_t seen, int32_t index) const {
    const uint32_t g = gate_.value.load();
    return g != seen && (g & 1) == 0 && index < participants_.value.load() &&
           gate_.value.load() == g;
}

// Waits until a new job opens for worker `index` or the pool stops; false when it stops. A worker
// that took part in the last job spins first.
bool WorkerPool::awaitJob(uint32_t seen, int32_t index, bool spin) {
    const auto start = std::chrono::steady_clock::now();
    for (int32_t spins = 1; spin; ++spins) {
        if (quitting_.load(std::memory_order_relaxed)) return false;
        if (hasNewJob(seen, index)) return true;
        spinPause();
        if (spins % 256 == 0 && std::chrono::steady_clock::now() - start > kSpinTime) break;
    }
    std::unique_lock<std::mutex> lock(sleepMutex_);
    sleepers_.value.fetch_add(1);
    wake_.wait(lock, [this, seen, index] { return quitting_.load() || hasNewJob(seen, index); });
    sleepers_.value.fetch_sub(1);
    return !quitting_.load();
}

void WorkerPool::workerMain(void *worker) {
    const Worker w = *static_cast<Worker *>(worker);
    w.pool->workerLoop(w.index);
}

void WorkerPool::workerLoop(int32_t index) {
    uint32_t seen = 0;
    bool tookPart = false;
    const bool spins = afterCall_ == AfterCall::Spin;
    while (awaitJob(seen, index, spins && tookPart)) {
        active_.value.fetch_add(1);
        // Read again once announced: a gate closed since is the caller writing the next job.
        const uint32_t g = gate_.value.load();
        tookPart = (g & 1) == 0 && g != seen && index < participants_.value.load();
        if (tookPart) {
            seen = g;
            drain(index);
        }
        active_.value.fetch_sub(1, std::memory_order_release);
    }
}

void WorkerPool::startWorkers(int32_t threads) {
    while (workerCount_ + 1 < threads) {
        const int32_t slot = workerCount_ + 1;
        workerArgs_[slot] = {this, slot};
        workers_[slot] = startThread(workerMain, &workerArgs_[slot]);
        if (workers_[slot] == nullptr) break;  // fewer threads than asked for still work
        workerCount_ = slot;
    }
}

void WorkerPool::run(int32_t tasks, WorkerTask fn, void *context) {
    if (tasks <= 0) return;
    const int32_t limit = threads();
    const int32_t wanted = limit < tasks ? limit : tasks;
    if (wanted == 1) {
        for (int32_t t = 0; t < tasks; ++t) fn(context, t, 0);
        return;
    }
    std::unique_lock<std::mutex> turn(callers_, std::defer_lock);
    if (whenBusy_ == WhenBusy::Wait) turn.lock();
    // Free at once for a call that waited for the mutex; taken by another call or by stop() for
    // one that runs on its caller when busy.
    while (taken_.exchange(true)) {
        if (whenBusy_ == WhenBusy::RunOnCaller) {
            for (int32_t t = 0; t < tasks; ++t) fn(context, t, 0);
            return;
        }
        std::this_thread::yield();
    }
    gate_.value.fetch_add(1);  // closed
    waitUntil(active_.value, 0);
    startWorkers(wanted);
    const int32_t threads = workerCount_ + 1 < wanted ? workerCount_ + 1 : wanted;
    job_ = {fn, context, tasks};
    nextTask_.value.store(0);
    doneTasks_.value.store(0);
    participants_.value.store(threads);
    gate_.value.fetch_add(1);  // open
    if (sleepers_.value.load() > 0) {
        { std::lock_guard<std::mutex> lock(sleepMutex_); }
        wake_.notify_all();
    }
    drain(0);
    if (afterCall_ == AfterCall::Sleep) {
        std::unique_lock<std::mutex> lock(sleepMutex_);
        done_.wait(lock, [&] { return doneTasks_.value.load(std::memory_order_acquire) == tasks; });
    } else {
        waitUntil(doneTasks_.value, tasks);
    }
    taken_.store(false);
}

void WorkerPool::stop() {
    std::lock_guard<std::mutex> turn(callers_);
    while (taken_.exchange(true)) std::this_thread::yield();
    if (workerCount_ > 0) {
        quitting_.store(true);
        { std::lock_guard<std::mutex> lock(sleepMutex_); }
        wake_.notify_all();
        for (int32_t slot = 1; slot <= workerCount_; ++slot) joinThread(workers_[slot]);
        workerCount_ = 0;
        quitting_.store(false);
    }
    taken_.store(false);
}
