/*
 * Packs a body and its argument into one heap record, because a system thread entry takes a single
 * pointer and has a signature of its own. The trampoline unpacks the record on the new thread
 * through runStart. The public functions share this path and differ in whether they give the
 * thread up or keep it for one joinThread.
 */
#include "Thread.h"

#include <new>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {
struct Start {
    ThreadBody body;
    void *argument;
};

void runStart(void *p) {
    // Copied first so that the record is freed before the body runs, however long that takes.
    Start start = *static_cast<Start *>(p);
    delete static_cast<Start *>(p);
    start.body(start.argument);
}

#if defined(_WIN32)
DWORD WINAPI trampoline(LPVOID p) {
    runStart(p);
    return 0;
}

HANDLE create(ThreadBody body, void *argument) {
    Start *start = new (std::nothrow) Start{body, argument};
    if (start == nullptr) return nullptr;
    HANDLE thread = CreateThread(nullptr, 0, trampoline, start, 0, nullptr);
    // The record passes to the new thread only when creation succeeds; otherwise it is still owned
    // here.
    if (thread == nullptr) delete start;
    return thread;
}
#else
void *trampoline(void *p) {
    runStart(p);
    return nullptr;
}

bool create(pthread_t *thread, ThreadBody body, void *argument) {
    Start *start = new (std::nothrow) Start{body, argument};
    if (start == nullptr) return false;
    if (pthread_create(thread, nullptr, trampoline, start) == 0) return true;
    delete start;
    return false;
}
#endif
}  // namespace

#if defined(_WIN32)
bool startDetachedThread(ThreadBody body, void *argument) {
    HANDLE thread = create(body, argument);
    if (thread == nullptr) return false;
    // Closing the handle does not end the thread.
    CloseHandle(thread);
    return true;
}

ThreadHandle startThread(ThreadBody body, void *argument) {
    return reinterpret_cast<ThreadHandle>(create(body, argument));
}

void joinThread(ThreadHandle thread) {
    HANDLE handle = reinterpret_cast<HANDLE>(thread);
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
}
#else
// Boxed on the heap because pthread_t has no portable null value to report failure with.
struct JoinableThread {
    pthread_t thread;
};

bool startDetachedThread(ThreadBody body, void *argument) {
    pthread_t thread;
    if (!create(&thread, body, argument)) return false;
    pthread_detach(thread);
    return true;
}

ThreadHandle startThread(ThreadBody body, void *argument) {
    JoinableThread *handle = new (std::nothrow) JoinableThread;
    if (handle == nullptr) return nullptr;
    if (create(&handle->thread, body, argument)) return handle;
    delete handle;
    return nullptr;
}

void joinThread(ThreadHandle thread) {
    pthread_join(thread->thread, nullptr);
    delete thread;
}
#endif
