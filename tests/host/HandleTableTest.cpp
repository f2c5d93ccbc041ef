#include <gtest/gtest.h>

#include <cstring>

#include "app/host/HandleTable.h"

namespace velumo {
namespace {

TEST(HandleTable, KeepsBlocksAndCountsLocksAndDisposals) {
    HandleTable table;
    PF_Handle a = table.create(100);
    PF_Handle b = table.create(8);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(table.liveCount(), 2u);
    EXPECT_EQ(table.sizeOf(a), 100u);

    auto *bytes = static_cast<unsigned char *>(table.lock(a));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes, *a);  // the handle's master pointer is the block
    EXPECT_EQ(bytes[0], 0xCD);
    EXPECT_EQ(bytes[99], 0xCD);
    std::memset(bytes, 7, 100);
    EXPECT_EQ(table.lock(a), bytes);  // nested lock, same block
    EXPECT_EQ(table.lockCount(a), 2);
    table.unlock(a);
    table.unlock(a);
    EXPECT_EQ(table.lockBalance(), 0);
    EXPECT_EQ(static_cast<unsigned char *>(table.lock(a))[50], 7);
    table.unlock(a);

    table.dispose(a);
    table.dispose(b);
    EXPECT_EQ(table.liveCount(), 0u);
    EXPECT_EQ(table.createdCount(), 2);
    EXPECT_EQ(table.disposedCount(), 2);
    EXPECT_TRUE(table.faults().empty());
    EXPECT_EQ(table.create(0), nullptr);
}

TEST(HandleTable, ReportsEveryMisuse) {
    HandleTable table;
    PF_Handle h = table.create(16);
    void *stranger = nullptr;
    PF_Handle unknown = &stranger;

    table.unlock(h);  // not locked
    EXPECT_EQ(table.lock(unknown), nullptr);
    table.unlock(unknown);
    table.lock(h);
    table.dispose(h);  // still locked
    table.dispose(h);  // a second time
    table.dispose(unknown);
    table.dispose(nullptr);
    EXPECT_EQ(table.faults().size(), 7u);
    EXPECT_EQ(table.lockBalance(), 1);  // the lock that was never undone
    EXPECT_EQ(table.disposedCount(), 1);
    // A disposed handle's address is never handed out again, so it stays recognisable.
    for (int i = 0; i < 50; ++i) EXPECT_NE(table.create(16), h);
}

}  // namespace
}  // namespace velumo
