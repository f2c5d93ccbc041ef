#include "PageAlloc.h"

#include "AllocSeam.h"

#if defined(_WIN32)
#include <windows.h>

void *pageAlloc(size_t bytes) {
    if (allocSeamRefuses()) return nullptr;
    return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void pageRelease(void *pages) {
    if (pages == nullptr) return;
    allocSeamReleased();
    VirtualFree(pages, 0, MEM_RELEASE);
}

#else
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

// munmap needs the length, so each mapping starts with one page that records it.
namespace {
size_t pageSize() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}
}  // namespace

void *pageAlloc(size_t bytes) {
    if (allocSeamRefuses()) return nullptr;
    const size_t header = pageSize();
    if (bytes > SIZE_MAX - 2 * header) return nullptr;
    const size_t total = header + bytes;
    void *base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    *static_cast<size_t *>(base) = total;
    return static_cast<char *>(base) + header;
}

void pageRelease(void *pages) {
    if (pages == nullptr) return;
    allocSeamReleased();
    char *base = static_cast<char *>(pages) - pageSize();
    munmap(base, *reinterpret_cast<size_t *>(base));
}
#endif
