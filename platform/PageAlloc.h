// Page allocations: whole pages from the operating system, zero-filled.
#pragma once

#include <stddef.h>

// Returns null when the system refuses the pages.
void *pageAlloc(size_t bytes);
// pageAlloc for a caller that writes every byte before it reads any: pages kept from an earlier
// allocation come as they were, without the clearing pass.
void *pageAllocUncleared(size_t bytes);
// Releases an allocation of pageAlloc; null is ignored. A large allocation's pages may be kept
// for the next pageAlloc of about its size, which gets them zeroed again. What is kept never
// exceeds what the kept sizes had live at one time since the last trim: one frame's images.
void pageRelease(void *pages);
// Returns every kept page to the system.
void pageTrim();
// Returns the kept pages when the process is short of address space: a 32-bit process shares
// 2 to 4 GB with its host's own frames and caches, and pages held between renders split that
// space, so the host's next large allocation may fail. A 64-bit process keeps them for the next
// frame, which then takes no page faults.
void pageTrimWhenAddressSpaceIsShort();
// The bytes of the mappings kept for reuse.
size_t pageKeptBytes();
