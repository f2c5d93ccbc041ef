// Worker threads: detached ones, and ones that are waited for.
#pragma once

typedef void (*ThreadBody)(void *argument);

// Starts body(argument) on a new detached thread; false when no thread could be created.
bool startDetachedThread(ThreadBody body, void *argument);

// A thread started by startThread, until joinThread.
typedef struct JoinableThread *ThreadHandle;

// Starts body(argument) on a new thread; null when no thread could be created.
ThreadHandle startThread(ThreadBody body, void *argument);
// Waits until the thread has ended, then releases it. Never from a library's unload notification:
// Windows holds its loader lock there, and the ending thread needs it.
void joinThread(ThreadHandle thread);
