// The worker threads behind runStepTasks.
//
// A call's tasks last tens to hundreds of microseconds and a step makes a few calls, so a worker
// that took part in a call spins for a while before it sleeps, and the caller spins while the last
// tasks finish. A call wakes only as many workers as it has tasks beyond the caller's, so that
// idle workers neither spin beside the busy ones nor fight over the job's counters.
//
// The job sits behind a gate: an odd gate means the caller is writing the next job, an even one
// that workers may take its tasks. A worker announces itself in `active` before it checks the gate
// again, and the caller waits for `active` to drop to zero before it writes, so no worker ever
// reads a job while it changes.
#include "cloth/StepThreads.h"

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Thread.h"

namespace {
constexpr int32_t mostThreads = 8;
// Longer than the gap between the calls of one step, far shorter than the gap between frames.
constexpr auto spinTime = std::chrono::microseconds(300);

struct Job {
    StepTask fn;
    void *context;
    int32_t tasks;
};

// Each counter on a cache line of its own: the ones that change while a call runs would
// otherwise slow every thread that polls the gate.
template <class T>
struct alignas(64) Line {
    std::atomic<T> value;
};

Job job;
Line<uint32_t> gate{0};
Line<int32_t> participants{0};  // threads of the open job, the caller's included
Line<int32_t> active{0};
Line<int32_t> nextTask{0};
Line<int32_t> doneTasks{0};
std::atomic<int32_t> limit{0};  // 0 until read from the settings
// Held by the call that has the workers. Two sequences may step on two threads at once; the one
// that finds the workers taken runs its tasks itself, which gives the same bits.
std::atomic_flag taken = ATOMIC_FLAG_INIT;
std::atomic<bool> quitting{false};

// Built in place and never destroyed: at exit, destroying a condition variable that workers sleep
// on waits forever.
alignas(std::mutex) unsigned char sleepMutexBytes[sizeof(std::mutex)];
alignas(std::condition_variable) unsigned char wakeBytes[sizeof(std::condition_variable)];
std::mutex &sleepMutex = *new (sleepMutexBytes) std::mutex;
std::condition_variable &wake = *new (wakeBytes) std::condition_variable;
Line<int32_t> sleepers{0};

ThreadHandle workers[mostThreads];
int32_t workerIndex[mostThreads];
int32_t workerCount;  // workers[1 .. workerCount]; slot 0 is the caller's

inline void pause() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

int32_t defaultLimit() {
    if (const char *setting = getenv("VELUMO_CLOTH_THREADS")) {
        char *end = nullptr;
        const long n = strtol(setting, &end, 10);
        if (end != setting && *end == '\0' && n > 0)
            return n < mostThreads ? int32_t(n) : mostThreads;
    }
    const int32_t processors = int32_t(std::thread::hardware_concurrency());
    return processors < 1 ? 1 : processors < mostThreads ? processors : mostThreads;
}

int32_t currentLimit() {
    int32_t l = limit.load(std::memory_order_relaxed);
    if (l == 0) {
        l = defaultLimit();
        limit.store(l, std::memory_order_relaxed);
    }
    return l;
}

void drain() {
    const Job j = job;
    for (int32_t t = nextTask.value.fetch_add(1); t < j.tasks; t = nextTask.value.fetch_add(1)) {
        j.fn(j.context, t);
        doneTasks.value.fetch_add(1, std::memory_order_release);
    }
}

// Whether a job other than `seen` is open for worker `index`.
bool hasNewJob(uint32_t seen, int32_t index) {
    const uint32_t g = gate.value.load();
    return g != seen && (g & 1) == 0 && index < participants.value.load() && gate.value.load() == g;
}

// Waits until a new job opens for worker `index` or the pool stops; false when it stops. A worker
// that took part in the last job spins first.
bool awaitJob(uint32_t seen, int32_t index, bool spin) {
    const auto start = std::chrono::steady_clock::now();
    for (int32_t spins = 1; spin; ++spins) {
        if (quitting.load(std::memory_order_relaxed)) return false;
        if (hasNewJob(seen, index)) return true;
        pause();
        if (spins % 256 == 0 && std::chrono::steady_clock::now() - start > spinTime) break;
    }
    std::unique_lock<std::mutex> lock(sleepMutex);
    sleepers.value.fetch_add(1);
    wake.wait(lock, [=] { return quitting.load() || hasNewJob(seen, index); });
    sleepers.value.fetch_sub(1);
    return !quitting.load();
}

void workerLoop(void *argument) {
    const int32_t index = *static_cast<int32_t *>(argument);
    uint32_t seen = 0;
    bool tookPart = false;
    while (awaitJob(seen, index, tookPart)) {
        active.value.fetch_add(1);
        // Read again once announced: a gate closed since is the caller writing the next job.
        const uint32_t g = gate.value.load();
        tookPart = (g & 1) == 0 && g != seen && index < participants.value.load();
        if (tookPart) {
            seen = g;
            drain();
        }
        active.value.fetch_sub(1, std::memory_order_release);
    }
}

void startWorkers(int32_t threads) {
    while (workerCount + 1 < threads) {
        const int32_t slot = workerCount + 1;
        workerIndex[slot] = slot;
        workers[slot] = startThread(workerLoop, &workerIndex[slot]);
        if (workers[slot] == nullptr) break;  // fewer threads than asked for still work
        workerCount = slot;
    }
}

void waitUntil(const std::atomic<int32_t> &value, int32_t wanted) {
    for (int32_t spins = 1; value.load(std::memory_order_acquire) != wanted; ++spins) {
        pause();
        if (spins % 4096 == 0) std::this_thread::yield();
    }
}
}  // namespace

void runStepTasks(int32_t tasks, StepTask fn, void *context) {
    if (tasks <= 0) return;
    const int32_t threads = currentLimit() < tasks ? currentLimit() : tasks;
    if (threads == 1 || taken.test_and_set(std::memory_order_acquire)) {
        for (int32_t t = 0; t < tasks; ++t) fn(context, t);
        return;
    }
    gate.value.fetch_add(1);  // closed
    waitUntil(active.value, 0);
    startWorkers(threads);
    job = {fn, context, tasks};
    nextTask.value.store(0);
    doneTasks.value.store(0);
    participants.value.store(threads);
    gate.value.fetch_add(1);  // open
    if (sleepers.value.load() > 0) {
        { std::lock_guard<std::mutex> lock(sleepMutex); }
        wake.notify_all();
    }
    drain();
    waitUntil(doneTasks.value, tasks);
    taken.clear(std::memory_order_release);
}

int32_t stepThreadCount() {
    return currentLimit();
}

void setStepThreadLimit(int32_t threads) {
    limit.store(threads < 1 ? 1 : threads < mostThreads ? threads : mostThreads);
}

#if !defined(_WIN32)
// A module unloaded without the host's last call still takes its threads along. Not on Windows,
// where the loader lock held during unloading would keep the threads from ending.
namespace {
struct StopAtUnload {
    ~StopAtUnload() { stopStepThreads(); }
} stopAtUnload;
}  // namespace
#endif

void stopStepThreads() {
    if (workerCount == 0) return;
    quitting.store(true);
    { std::lock_guard<std::mutex> lock(sleepMutex); }
    wake.notify_all();
    for (int32_t slot = 1; slot <= workerCount; ++slot) joinThread(workers[slot]);
    workerCount = 0;
    quitting.store(false);
}
