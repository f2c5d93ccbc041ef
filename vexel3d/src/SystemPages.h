// Large scratch memory straight from the system: it goes back to the system when released, which
// the C library's heap need not do for a block of a few megabytes.
#pragma once

#include <cstddef>

namespace vexel3d {

// At least this many bytes come from the system; smaller blocks from the heap.
inline constexpr std::size_t kSystemPagesFrom = std::size_t(1) << 20;

// Zero-filled pages on first touch; throws std::bad_alloc when the system refuses.
void *systemPages(std::size_t bytes);
// Releases what systemPages(bytes) gave.
void releaseSystemPages(void *pages, std::size_t bytes);

}  // namespace vexel3d
