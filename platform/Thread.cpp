#include "Thread.h"

#include <new>

#if defined(_WIN32)
#include <windows.h>

namespace {
struct Start {
    ThreadBody body;
    void *argument;
};
DWORD WINAPI trampoline(LPVOID p) {
    Start start = *static_cast<Start *>(p);
    delete static_cast<Start *>(p);
    start.body(start.argument);
    return 0;
}
}  // namespace

bool startDetachedThread(ThreadBody body, void *argument) {
    Start *start = new (std::nothrow) Start{body, argument};
    if (start == nullptr) return false;
    HANDLE thread = CreateThread(nullptr, 0, trampoline, start, 0, nullptr);
    if (thread == nullptr) {
        delete start;
        return false;
    }
    CloseHandle(thread);
    return true;
}

#else
#include <pthread.h>

namespace {
struct Start {
    ThreadBody body;
    void *argument;
};
void *trampoline(void *p) {
    Start start = *static_cast<Start *>(p);
    delete static_cast<Start *>(p);
    start.body(start.argument);
    return nullptr;
}
}  // namespace

bool startDetachedThread(ThreadBody body, void *argument) {
    Start *start = new (std::nothrow) Start{body, argument};
    if (start == nullptr) return false;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, trampoline, start) != 0) {
        delete start;
        return false;
    }
    pthread_detach(thread);
    return true;
}
#endif
