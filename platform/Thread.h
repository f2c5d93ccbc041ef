// Detached worker threads.
#pragma once

typedef void (*ThreadBody)(void *argument);

// Starts body(argument) on a new detached thread; false when no thread could be created.
bool startDetachedThread(ThreadBody body, void *argument);
