// The threads this process has now, the test's own among them.
#pragma once

#include <chrono>
#include <filesystem>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#endif

namespace velumo::test {

inline int processThreadCount() {
#if defined(_WIN32)
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
#else
    int count = 0;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)task;
        ++count;
    }
    return count;
#endif
}

// The count once it is `expected`, or after a few seconds whatever it is then: a thread that has
// been waited for can still be listed for a moment while the system takes it down.
inline int threadCountSettlingAt(int expected) {
    int count = processThreadCount();
    for (int i = 0; i < 500 && count != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = processThreadCount();
    }
    return count;
}

}  // namespace velumo::test
