#include "PageAlloc.h"

#include <stdint.h>
#include <string.h>

#include <atomic>

#include "AllocSeam.h"

#if defined(__SANITIZE_ADDRESS__)
#define VELUMO_PAGES_FROM_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELUMO_PAGES_FROM_SANITIZER_HEAP 1
#endif
#endif

#if defined(VELUMO_PAGES_FROM_SANITIZER_HEAP)
#include <stdlib.h>

// Under AddressSanitizer the pages come from its heap, so that a read or write past the end of a
// buffer is reported instead of landing unseen in the rest of a mapping, and nothing is kept for
// reuse, so that a use after release is reported too.
namespace {
void *allocate(size_t bytes, bool clear) {
    if (allocSeamRefuses()) return nullptr;
    void *pages = nullptr;
    if (posix_memalign(&pages, 4096, bytes == 0 ? 1 : bytes) != 0) return nullptr;
    if (clear) memset(pages, 0, bytes);
    return pages;
}
}  // namespace

void *pageAlloc(size_t bytes) {
    return allocate(bytes, true);
}

void *pageAllocUncleared(size_t bytes) {
    return allocate(bytes, false);
}

void pageRelease(void *pages) {
    if (pages == nullptr) return;
    allocSeamReleased();
    free(pages);
}

void pageTrim() {}

#else
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

// Every mapping starts with one page that records its length, so that a release knows what to
// return and a kept mapping what it can hold.
//
// A render allocates its frame images afresh for every frame. New pages from the system cost a
// fault and a clearing in the kernel each, which at full HD came to several times the copies that
// fill them, and every unmapping interrupts the rasteriser's threads to flush their address
// caches. So the last few large mappings released are kept and handed out again, cleared here in
// one pass.
namespace {
constexpr size_t kKeptMinimum = 256 * 1024;
// Frame images are kept; a huge mesh's arrays are not, so that the memory held between frames
// stays near what the sequence itself needs.
constexpr size_t kKeptMaximum = 32 * 1024 * 1024;
bool keepable(size_t total) {
    return total >= kKeptMinimum && total <= kKeptMaximum;
}
constexpr int kKeptSlots = 4;

struct KeptMappings {
    char *base[kKeptSlots];
    size_t total[kKeptSlots];
};
KeptMappings kept;
std::atomic_flag keptLock = ATOMIC_FLAG_INIT;

struct KeptGuard {
    KeptGuard() {
        while (keptLock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~KeptGuard() { keptLock.clear(std::memory_order_release); }
};

#if defined(_WIN32)
size_t pageSize() {
    static const size_t size = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return static_cast<size_t>(info.dwPageSize);
    }();
    return size;
}
char *systemMap(size_t total) {
    return static_cast<char *>(
        VirtualAlloc(nullptr, total, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}
void systemUnmap(char *base, size_t) {
    VirtualFree(base, 0, MEM_RELEASE);
}
#else
size_t pageSize() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}
char *systemMap(size_t total) {
    void *base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return base == MAP_FAILED ? nullptr : static_cast<char *>(base);
}
void systemUnmap(char *base, size_t total) {
    munmap(base, total);
}
#endif

// The smallest kept mapping that holds `total` bytes without being more than twice as large.
char *takeKept(size_t total, size_t *keptTotal) {
    KeptGuard guard;
    int best = -1;
    for (int i = 0; i < kKeptSlots; ++i) {
        const size_t size = kept.total[i];
        if (kept.base[i] == nullptr || size < total || size / 2 > total) continue;
        if (best < 0 || size < kept.total[best]) best = i;
    }
    if (best < 0) return nullptr;
    char *base = kept.base[best];
    *keptTotal = kept.total[best];
    kept.base[best] = nullptr;
    kept.total[best] = 0;
    return base;
}

// Keeps a mapping in a free slot, or in place of the oldest kept one; returns the mapping that
// goes back to the system, if any.
char *keep(char *base, size_t total, size_t *evictedTotal) {
    KeptGuard guard;
    char *evicted = kept.base[0];
    *evictedTotal = kept.total[0];
    int slot = 0;
    for (int i = 0; i < kKeptSlots; ++i) {
        if (kept.base[i] == nullptr) {
            slot = i;
            evicted = nullptr;
            break;
        }
    }
    if (evicted != nullptr) {
        memmove(&kept.base[0], &kept.base[1], (kKeptSlots - 1) * sizeof kept.base[0]);
        memmove(&kept.total[0], &kept.total[1], (kKeptSlots - 1) * sizeof kept.total[0]);
        slot = kKeptSlots - 1;
    }
    kept.base[slot] = base;
    kept.total[slot] = total;
    return evicted;
}
void *allocate(size_t bytes, bool clear) {
    if (allocSeamRefuses()) return nullptr;
    const size_t header = pageSize();
    if (bytes > SIZE_MAX - 2 * header) return nullptr;
    const size_t total = header + bytes;
    size_t keptTotal = 0;
    char *base = keepable(total) ? takeKept(total, &keptTotal) : nullptr;
    if (base != nullptr) {
        // Only the bytes asked for: the rest of the mapping was never handed out.
        if (clear) memset(base + header, 0, bytes);
    } else {
        base = systemMap(total);
        if (base == nullptr) return nullptr;
        keptTotal = total;
    }
    *reinterpret_cast<size_t *>(base) = keptTotal;
    return base + header;
}
}  // namespace

void *pageAlloc(size_t bytes) {
    return allocate(bytes, true);
}

void *pageAllocUncleared(size_t bytes) {
    return allocate(bytes, false);
}

void pageRelease(void *pages) {
    if (pages == nullptr) return;
    allocSeamReleased();
    char *base = static_cast<char *>(pages) - pageSize();
    size_t total = *reinterpret_cast<size_t *>(base);
    if (keepable(total)) base = keep(base, total, &total);
    if (base != nullptr) systemUnmap(base, total);
}

void pageTrim() {
    for (int i = 0; i < kKeptSlots; ++i) {
        char *base;
        size_t total;
        {
            KeptGuard guard;
            base = kept.base[i];
            total = kept.total[i];
            kept.base[i] = nullptr;
            kept.total[i] = 0;
        }
        if (base != nullptr) systemUnmap(base, total);
    }
}

#endif
