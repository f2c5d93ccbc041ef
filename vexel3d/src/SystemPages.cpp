#include "SystemPages.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VEXEL3D_PAGES_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXEL3D_PAGES_FROM_HEAP 1
#endif
#endif

#if defined(VEXEL3D_PAGES_FROM_HEAP)
#elif defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace vexel3d {

#if defined(VEXEL3D_PAGES_FROM_HEAP)
// The sanitizer watches heap blocks, not mappings.
void *systemPages(std::size_t bytes) {
    return ::operator new(bytes);
}
void releaseSystemPages(void *pages, std::size_t) {
    ::operator delete(pages);
}
#elif defined(_WIN32)
void *systemPages(std::size_t bytes) {
    void *p = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!p) throw std::bad_alloc();
    return p;
}
void releaseSystemPages(void *pages, std::size_t) {
    VirtualFree(pages, 0, MEM_RELEASE);
}
#else
void *systemPages(std::size_t bytes) {
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    // A frame of the largest mesh touches hundreds of megabytes of new scratch: in pages of
    // 2 MB that is a few hundred faults instead of tens of thousands. Only a hint.
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}
void releaseSystemPages(void *pages, std::size_t bytes) {
    munmap(pages, bytes);
}
#endif

}  // namespace vexel3d
