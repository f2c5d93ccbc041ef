/*
 * Keeps two fixed tables, of file paths and of process ids, which ordinary code fills and a signal
 * handler reads; atomics stand in for locks, which a handler could deadlock on. The first
 * registration installs the handlers. On a signal, the handler kills and reaps the children
 * (except on Windows), unlinks the live paths, then restores the default action and raises the
 * signal again, so the process ends by that signal.
 */
#include "app/cli/SignalCleanup.h"

#include <signal.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <io.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velumo::cli {

namespace {

// Fixed storage, since the handler may not allocate. A slot is published only after its path
// is complete.
constexpr int kSlots = 16;
constexpr size_t kPathBytes = 1024;
// `used` reserves the slot for one writer; `live` tells the handler that `path` can be read.
struct Slot {
    std::atomic<bool> used{false};
    std::atomic<bool> live{false};
    char path[kPathBytes];
};
std::array<Slot, kSlots> temporaries;
std::array<std::atomic<long>, kSlots> children{};

// Only async-signal-safe calls: kill, waitpid, unlink, signal, raise.
extern "C" void cleanUpAndExit(int signal) {
#if !defined(_WIN32)
    for (auto &child : children) {
        const long pid = child.load();
        // Zero marks a free entry, and kill() with zero or a negative number would reach a whole
        // process group.
        if (pid <= 0) continue;
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        while (::waitpid(static_cast<pid_t>(pid), nullptr, 0) < 0 && errno == EINTR) {
        }
    }
#endif
    for (auto &slot : temporaries)
#if defined(_WIN32)
        if (slot.live.load()) ::_unlink(slot.path);
#else
        if (slot.live.load()) ::unlink(slot.path);
#endif
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void handle(int signal) {
#if defined(_WIN32)
    ::signal(signal, cleanUpAndExit);
#else
    struct sigaction action {};
    action.sa_handler = cleanUpAndExit;
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    ::sigaction(signal, &action, &before);
    // A render started under nohup, or in the background of a script, keeps running.
    if (before.sa_handler == SIG_IGN) ::sigaction(signal, &before, nullptr);
#endif
}

void installHandlers() {
    static const bool installed = [] {
        handle(SIGINT);
        handle(SIGTERM);
#if defined(SIGHUP)
        handle(SIGHUP);
#endif
        return true;
    }();
    (void)installed;
}

}  // namespace

int registerTemporary(const std::filesystem::path &path) {
    const std::string text = path.string();
    // Equal is already too long, as the terminating zero needs a byte: 1023 is the longest path.
    if (text.size() >= kPathBytes) return -1;
    installHandlers();
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        // The exchange lets only one thread claim a slot. On failure it overwrites `expected`,
        // hence the fresh one on each pass.
        if (temporaries[i].used.compare_exchange_strong(expected, true)) {
            std::memcpy(temporaries[i].path, text.c_str(), text.size() + 1);
            temporaries[i].live.store(true);
            return i;
        }
    }
    return -1;
}

void releaseTemporary(int slot) {
    if (slot < 0) return;
    // `live` goes first: were the slot freed before, another thread could claim and publish it,
    // only to have its `live` cleared here.
    temporaries[static_cast<size_t>(slot)].live.store(false);
    temporaries[static_cast<size_t>(slot)].used.store(false);
}

void watchChild(long pid) {
    installHandlers();
    for (auto &child : children) {
        long expected = 0;
        if (child.compare_exchange_strong(expected, pid)) return;
    }
}

// An entry kept after its child is reaped could come to name an unrelated process, once the system
// reuses the pid.
void unwatchChild(long pid) {
    for (auto &child : children) {
        long expected = pid;
        if (child.compare_exchange_strong(expected, 0)) return;
    }
}

}  // namespace velumo::cli
