// Page allocations come back zero-filled and whole however earlier ones were used and released,
// including the large ones whose pages are kept for the next frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/PageAlloc.h"

namespace {
bool allZero(const void *pages, size_t bytes) {
    const auto *p = static_cast<const uint8_t *>(pages);
    return std::all_of(p, p + bytes, [](uint8_t b) { return b == 0; });
}

TEST(PageAlloc, EveryAllocationIsZeroAfterDirtyReleasesOfOtherSizes) {
    const size_t frame = size_t{1928} * 1080 * 4;
    // Sizes in the order a run of frames, a resize and a trim would ask for them.
    const std::vector<size_t> sizes = {100,           frame,     frame,     frame + 1, frame / 2,
                                       frame / 2 - 1, 300 << 10, 2 * frame, frame,     4096};
    std::vector<void *> held;
    for (size_t round = 0; round < 2; ++round) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            const size_t bytes = sizes[i];
            SCOPED_TRACE(testing::Message() << bytes << " bytes, round " << round);
            void *pages = pageAlloc(bytes);
            ASSERT_NE(pages, nullptr);
            EXPECT_TRUE(allZero(pages, bytes));
            memset(pages, 0xC3, bytes);  // every byte writable, and dirty for the next one
            // Some stay live while others come and go around them.
            if (round == 0 && i % 3 == 0) {
                held.push_back(pages);
            } else {
                pageRelease(pages);
            }
        }
        if (round == 0) pageTrim();
    }
    for (void *pages : held) pageRelease(pages);
    pageTrim();
}

TEST(PageAlloc, LiveAllocationsNeverShareMemory) {
    const size_t bytes = size_t{1} << 20;
    void *first = pageAlloc(bytes);
    pageRelease(pageAlloc(bytes));
    void *second = pageAlloc(bytes);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const auto *a = static_cast<const uint8_t *>(first), *b = static_cast<const uint8_t *>(second);
    EXPECT_TRUE(b + bytes <= a || a + bytes <= b);
    pageRelease(first);
    pageRelease(second);
    pageTrim();
}
// Between frames no more is kept than one frame had live at once: a run of ever larger images,
// each released before the next, keeps the largest alone; two live together are both kept. A
// 32-bit process returns them all at the end of a render.
TEST(PageAlloc, KeptPagesAreBoundedByWhatWasLiveAtOnce) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "nothing is kept under AddressSanitizer";
#endif
    pageTrim();
    const size_t mib = size_t{1} << 20;
    for (size_t size : {1 * mib, 2 * mib, 4 * mib, 8 * mib, 16 * mib}) pageRelease(pageAlloc(size));
    EXPECT_GE(pageKeptBytes(), 16 * mib);
    EXPECT_LT(pageKeptBytes(), 17 * mib);
    pageTrim();
    void *target = pageAlloc(8 * mib), *background = pageAlloc(8 * mib);
    pageRelease(target);
    pageRelease(background);
    EXPECT_GE(pageKeptBytes(), 16 * mib);
    pageTrimWhenAddressSpaceIsShort();
    if (sizeof(void *) < 8) {
        EXPECT_EQ(pageKeptBytes(), 0u);
    } else {
        EXPECT_GE(pageKeptBytes(), 16 * mib);
    }
    pageTrim();
    EXPECT_EQ(pageKeptBytes(), 0u);
}
}  // namespace
