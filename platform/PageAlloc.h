// Page allocations: whole pages from the operating system, zero-filled.
#pragma once

#include <stddef.h>

// Returns null when the system refuses the pages.
void *pageAlloc(size_t bytes);
// pageAlloc for a caller that writes every byte before it reads any: pages kept from an earlier
// allocation come as they were, without the clearing pass.
void *pageAllocUncleared(size_t bytes);
// Releases an allocation of pageAlloc; null is ignored. A large allocation's pages may be kept
// for the next pageAlloc of about its size, which gets them zeroed again.
void pageRelease(void *pages);
// Returns every kept page to the system.
void pageTrim();
