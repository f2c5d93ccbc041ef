/*
 * Checks the pixel buffers given to effects: their row layout, access to single pixels and the
 * detection of stray writes. Rows are longer than their pixels, and paddingIntact reports whether
 * the bytes outside the pixels still hold what the World put there. The tests write through the
 * raw data pointer as well as the accessors, so both views must agree.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/host/World.h"

namespace velumo {
namespace {

TEST(World, RowsArePaddedBeyondThePixelsInBothDepths) {
    for (BitDepth depth : {BitDepth::Eight, BitDepth::Sixteen}) {
        World world(17, 5, depth);
        const PF_LayerDef &layer = world.layer();
        const int channelBytes = depth == BitDepth::Sixteen ? 2 : 1;
        EXPECT_GT(layer.rowbytes, 4 * 17 * channelBytes);
        EXPECT_EQ(layer.rowbytes % (4 * channelBytes), 0);  // whole pixels, even for 16 bits
        EXPECT_EQ(layer.width, 17);
        EXPECT_EQ(layer.height, 5);
        EXPECT_EQ((layer.world_flags & PF_WorldFlag_DEEP) != 0, depth == BitDepth::Sixteen);
        EXPECT_NE(layer.world_flags & PF_WorldFlag_WRITEABLE, 0);
        EXPECT_EQ(layer.extent_hint.right, 17);
        EXPECT_EQ(layer.extent_hint.bottom, 5);
        EXPECT_TRUE(world.paddingIntact());
    }
}

TEST(World, PixelsAreAddressedByRowsOfRowbytes) {
    World world(4, 3, BitDepth::Sixteen);
    world.fill16({1, 2, 3, 4});
    world.pixel16(3, 2) = {PF_MAX_CHAN16, 0, 0, 9};
    auto *base = static_cast<unsigned char *>(world.layer().data);
    PF_Pixel16 read;
    // Pixel (3, 2) starts two full rows down and three pixels of 8 bytes along. Using the width
    // instead of rowBytes would land too early, because of the padding.
    std::memcpy(&read, base + 2 * world.rowBytes() + 3 * 8, sizeof read);
    EXPECT_EQ(read.alpha, PF_MAX_CHAN16);
    EXPECT_EQ(read.blue, 9);
    EXPECT_EQ(world.pixel16(0, 0).green, 3);
    EXPECT_TRUE(world.paddingIntact());
    EXPECT_THROW(world.pixel8(0, 0), std::logic_error);

    World eight(2, 2, BitDepth::Eight);
    // A 16-bit colour is scaled to 8 bits: 16384 of 32768 becomes 127.5, rounded up to 128.
    eight.fill16({PF_MAX_CHAN16, PF_MAX_CHAN16 / 2, 0, PF_MAX_CHAN16});
    EXPECT_EQ(eight.pixel8(1, 1).alpha, 255);
    EXPECT_EQ(eight.pixel8(1, 1).red, 128);
}

TEST(World, WritesPastARowOrBeforeTheFirstAreSeen) {
    struct Case {
        const char *what;
        std::ptrdiff_t offset;  // from the data pointer
    };
    World probe(8, 4, BitDepth::Eight);
    const std::ptrdiff_t rowBytes = probe.rowBytes();
    // Eight pixels of 4 bytes end at offset 32, so that is the first padding byte of a row. The -1
    // case needs guarded bytes ahead of the data pointer too.
    const Case cases[] = {{"just past row 0", 8 * 4},
                          {"end of row 2's padding", 3 * rowBytes - 1},
                          {"past the last row", 3 * rowBytes + 8 * 4},
                          {"before the first row", -1}};
    for (const Case &c : cases) {
        // A new World per case keeps damage from an earlier write from hiding one that goes
        // unnoticed.
        World world(8, 4, BitDepth::Eight);
        static_cast<unsigned char *>(world.layer().data)[c.offset] = 0;
        EXPECT_FALSE(world.paddingIntact()) << c.what;
    }
    World full(8, 4, BitDepth::Eight);
    full.fill({255, 255, 255, 255});  // every pixel, and nothing more
    EXPECT_TRUE(full.paddingIntact());
}

}  // namespace
}  // namespace velumo
