// The cloth's worker threads: a step hands them pieces that touch disjoint nodes (the two sheets
// of a theatre, ranges of the repulsion list's build). Started on the first call that can use
// them and kept, spinning briefly between calls and then asleep, until stopStepThreads.
#pragma once

#include <stdint.h>

typedef void (*StepTask)(void *context, int32_t task);

// Runs fn(context, task) for every task in [0, tasks), spread over the worker threads and the
// caller; returns when all are done. The caller takes tasks too, so every call finishes even when
// no worker could be started; a call made while another has the workers (from another thread,
// or from inside a task) runs all its tasks on its caller.
void runStepTasks(int32_t tasks, StepTask fn, void *context);

// Threads a call may use, the caller's included: 1 runs every task on the caller.
int32_t stepThreadCount();

// At most `threads` threads for later calls, the caller's included (at least 1). The limit starts
// at VELUMO_CLOTH_THREADS when that holds a positive number, else at one thread per processor, at
// most 8.
void setStepThreadLimit(int32_t threads);

// Ends the worker threads and waits until they have left; the next call starts them again. Called
// before the module can be unloaded, when no call is running.
void stopStepThreads();
