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

size_t pageKeptBytes() {
    return 0;
}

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
// one pass: never more than were live at one time since the last trim, which in a render are one
// frame's images, and none past the end of a render in a process short of address space.
namespace {
constexpr size_t kKeptMinimum = 256 * 1024;
// Frame images are kept; a huge mesh's arrays are not, so that the memory held between frames
// stays near what the sequence itself needs.
constexpr size_t kKeptMaximum = 32 * 1024 * 1024;
bool keepable(size_t total) {
    return total >= kKeptMinimum && total <= kKeptMaximum;
}
constexpr int kKeptSlots = 4;

// Slots in use are packed at the front, oldest first.
struct KeptMappings {
    char *base[kKeptSlots];
    size_t total[kKeptSlots];
    int count;
    // Keepable mappings handed out and not yet released, and the most of them at one time since
    // the last trim: the bound of what is kept.
    size_t live;
    size_t peakLive;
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

// The mappings that go back to the system after one change of the kept set, unmapped outside the
// lock.
struct Returned {
    char *base[kKeptSlots + 1];
    size_t total[kKeptSlots + 1];
    int count = 0;
    void add(char *b, size_t t) {
        base[count] = b;
        total[count] = t;
        ++count;
    }
    ~Returned() {
        for (int i = 0; i < count; ++i) systemUnmap(base[i], total[i]);
    }
};

void removeKept(int slot) {
    for (int i = slot; i + 1 < kept.count; ++i) {
        kept.base[i] = kept.base[i + 1];
        kept.total[i] = kept.total[i + 1];
    }
    --kept.count;
}

size_t keptTotal() {
    size_t sum = 0;
    for (int i = 0; i < kept.count; ++i) sum += kept.total[i];
    return sum;
}

// The smallest kept mapping that holds `total` bytes without being more than twice as large.
char *takeKept(size_t total, size_t *keptTotal) {
    KeptGuard guard;
    int best = -1;
    for (int i = 0; i < kept.count; ++i) {
        const size_t size = kept.total[i];
        if (size < total || size / 2 > total) continue;
        if (best < 0 || size < kept.total[best]) best = i;
    }
    if (best < 0) return nullptr;
    char *base = kept.base[best];
    *keptTotal = kept.total[best];
    removeKept(best);
    return base;
}

void noteHandedOut(size_t total) {
    KeptGuard guard;
    kept.live += total;
    if (kept.live > kept.peakLive) kept.peakLive = kept.live;
}

// Keeps a released mapping, returning the oldest kept ones while no slot is free or the kept
// ones would come to more than the peak; the mapping itself goes back when it alone is more.
void keep(char *base, size_t total, Returned &returned) {
    KeptGuard guard;
    kept.live -= total;
    if (total > kept.peakLive) {
        returned.add(base, total);
        return;
    }
    while (kept.count == kKeptSlots || keptTotal() + total > kept.peakLive) {
        returned.add(kept.base[0], kept.total[0]);
        removeKept(0);
    }
    kept.base[kept.count] = base;
    kept.total[kept.count] = total;
    ++kept.count;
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
    if (keepable(keptTotal)) noteHandedOut(keptTotal);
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
    const size_t total = *reinterpret_cast<size_t *>(base);
    Returned returned;
    if (keepable(total)) {
        keep(base, total, returned);
    } else {
        returned.add(base, total);
    }
}

size_t pageKeptBytes() {
    KeptGuard guard;
    return keptTotal();
}

void pageTrim() {
    Returned returned;
    KeptGuard guard;
    kept.peakLive = kept.live;
    while (kept.count > 0) {
        returned.add(kept.base[0], kept.total[0]);
        removeKept(0);
    }
}

#endif

void pageTrimWhenAddressSpaceIsShort() {
    if (sizeof(void *) < 8) pageTrim();
}
