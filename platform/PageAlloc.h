// Page allocations: whole pages from the operating system, zero-filled when new.
#pragma once

#include <stddef.h>

// Returns null when the system refuses the pages.
void *pageAlloc(size_t bytes);
// Releases an allocation of pageAlloc; null is ignored.
void pageRelease(void *pages);
