#include "PageAlloc.h"

#include "AllocSeam.h"

#if defined(__SANITIZE_ADDRESS__)
#define VELUMO_PAGES_FROM_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELUMO_PAGES_FROM_SANITIZER_HEAP 1
#endif
#endif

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

#elif defined(VELUMO_PAGES_FROM_SANITIZER_HEAP)
#include <stdlib.h>
#include <string.h>

// Under AddressSanitizer the pages come from its heap, so that a read or write past the end of a
// buffer is reported instead of landing unseen in the rest of a mapping. Zeroed, as pages are.
void *pageAlloc(size_t bytes) {
    if (allocSeamRefuses()) return nullptr;
    void *pages = nullptr;
    if (posix_memalign(&pages, 4096, bytes == 0 ? 1 : bytes) != 0) return nullptr;
    memset(pages, 0, bytes);
    return pages;
}

void pageRelease(void *pages) {
    if (pages == nullptr) return;
    allocSeamReleased();
    free(pages);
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
