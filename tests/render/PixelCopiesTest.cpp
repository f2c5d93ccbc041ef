// The three copies between host worlds and packed images, in both channel widths.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Vexel3D.h"
#include "platform/PageAlloc.h"
#include "render/PixelCopies.h"

namespace {
// Copies small worlds into packed frames and textures and back, and compares the results value by
// value. TestWorld stands in for a host image whose rows end in padding, and checkRoundTrip takes
// one such world through both packing copies and the way back for each listed geometry. The copies
// take no channel width as an argument, so a test calls __SetDeep before it uses them. Images that
// the copies allocate are given back with pageRelease.
constexpr uint16_t kPad = 0xA5A5;

// A host world of one channel width with `padding` channel values after each row.
template <typename Channel>
struct TestWorld {
    // The stride counts channel values, not bytes: a 3 pixel wide world with padding 12 has stride
    // 24 in both widths.
    int width, height, stride;
    std::vector<Channel> values;

    TestWorld(int w, int h, int padding) : width(w), height(h), stride(4 * w + padding) {
        // Padding and pixels start with the same mark; in 8 bits the cast keeps only the low byte,
        // 0xA5.
        values.assign(static_cast<size_t>(stride) * h, static_cast<Channel>(kPad));
    }
    Channel *pixel(int x, int y) { return &values[static_cast<size_t>(y) * stride + 4 * x]; }
    // Distinct values per channel; above 255 in 16 bits, so a narrowed copy shows.
    void fillPattern(int scale) {
        // The 40 per row exceeds the 20 values of the widest row used here, so no two channels of
        // a world share a value. The last channel of the 5 x 4 world is 1 + 3 + 16 + 120 = 140,
        // which fits 8 bits; scaled by 97 it is 13580.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    pixel(x, y)[c] = static_cast<Channel>((1 + c + 4 * x + 40 * y) * scale);
    }
    bool paddingIntact() const {
        for (int y = 0; y < height; ++y)
            for (int i = 4 * width; i < stride; ++i)
                if (values[static_cast<size_t>(y) * stride + i] != static_cast<Channel>(kPad))
                    return false;
        return true;
    }
};

struct Geometry {
    int width, height, padding;
};
// Padding wider than needed, none at all, and a single pixel's worth. With padding 0 the padding
// check has nothing to look at and passes.
const Geometry kGeometries[] = {{3, 2, 12}, {1, 1, 0}, {5, 4, 4}};

template <typename Channel>
void checkRoundTrip(bool deep, int scale) {
    __SetDeep(deep ? 1 : 0);
    for (const Geometry &g : kGeometries) {
        SCOPED_TRACE(testing::Message() << g.width << "x" << g.height << " +" << g.padding);
        TestWorld<Channel> world(g.width, g.height, g.padding);
        world.fillPattern(scale);

        // A null pointer asks the copy to allocate the image; the test then owns it and releases
        // it below.
        void *frame = nullptr;
        worldToPacked(&frame, world.values.data(), g.width, g.height, world.stride);
        void *texture = nullptr;
        textureToPacked(&texture, world.values.data(), g.width, g.height, world.stride);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(texture, nullptr);
        const auto *f = static_cast<const Channel *>(frame);
        const auto *t = static_cast<const Channel *>(texture);
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                const Channel *w = world.pixel(x, y);  // A, R, G, B
                // Packed rows follow each other without padding, so the index uses the width where
                // the world uses its stride.
                const Channel *pf = f + (y * g.width + x) * 4;
                const Channel *pt = t + (y * g.width + x) * 4;
                EXPECT_EQ((std::vector<Channel>{pf, pf + 4}),
                          (std::vector<Channel>{w[1], w[2], w[3], w[0]}));
                EXPECT_EQ((std::vector<Channel>{pt, pt + 4}),
                          (std::vector<Channel>{w[3], w[2], w[1], w[0]}));
            }
        }

        TestWorld<Channel> back(g.width, g.height, g.padding);
        packedToWorld(back.values.data(), frame, g.width, g.height, back.stride);
        // Both worlds began with the same marks, so comparing the whole vectors covers the padding
        // too.
        EXPECT_EQ(back.values, world.values);  // pixels restored, padding never written
        EXPECT_TRUE(back.paddingIntact());
        pageRelease(frame);
        pageRelease(texture);
    }
}

TEST(PixelCopies, EightBitRoundTripKeepsOrderAndPadding) {
    checkRoundTrip<uint8_t>(false, 1);
}

TEST(PixelCopies, SixteenBitRoundTripKeepsOrderAndPadding) {
    checkRoundTrip<uint16_t>(true, 97);
}

TEST(PixelCopies, KnownPixelInFrameAndTextureOrder) {
    __SetDeep(0);
    const uint8_t world[4] = {255, 10, 20, 30};
    void *frame = nullptr;
    void *texture = nullptr;
    worldToPacked(&frame, world, 1, 1, 4);
    textureToPacked(&texture, world, 1, 1, 4);
    const auto *f = static_cast<const uint8_t *>(frame);
    const auto *t = static_cast<const uint8_t *>(texture);
    EXPECT_EQ((std::vector<uint8_t>{f, f + 4}), (std::vector<uint8_t>{10, 20, 30, 255}));
    EXPECT_EQ((std::vector<uint8_t>{t, t + 4}), (std::vector<uint8_t>{30, 20, 10, 255}));
    pageRelease(frame);
    pageRelease(texture);
}

TEST(PixelCopies, WritesIntoAGivenImageAndSkipsEmptyWorlds) {
    __SetDeep(0);
    const uint8_t world[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t image[8] = {};
    // A pointer that is not null is used as the destination, and the copy must leave it as it is.
    void *given = image;
    worldToPacked(&given, world, 2, 1, 8);
    EXPECT_EQ(given, image);
    EXPECT_EQ((std::vector<uint8_t>{image, image + 8}),
              (std::vector<uint8_t>{2, 3, 4, 1, 6, 7, 8, 5}));

    // With a width or a height of zero nothing is allocated, so there is nothing to release.
    void *none = nullptr;
    worldToPacked(&none, world, 0, 1, 8);
    textureToPacked(&none, world, 2, 0, 8);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(packedFrameBytes(0, 8, false), 0u);
    // 3 x 20 channel values of two bytes each make 120 bytes.
    EXPECT_EQ(packedFrameBytes(3, 20, true), 120u);
}

TEST(PixelCopies, WorldToWorldCopyLeavesDestinationPaddingAlone) {
    __SetDeep(1);
    // The strides differ, 12 and 16 values, so a copy that used one stride for both worlds would
    // misplace the second row.
    TestWorld<uint16_t> source(2, 2, 4), destination(2, 2, 8);
    source.fillPattern(300);
    copyWorldPixels(destination.values.data(), destination.stride, source.values.data(),
                    source.stride, 2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(destination.pixel(x, y)[c], source.pixel(x, y)[c]);
    EXPECT_TRUE(destination.paddingIntact());
}
}  // namespace
