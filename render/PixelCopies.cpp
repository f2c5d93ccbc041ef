/*
 * Moves pixels between row-strided host worlds and gap-free packed images, reordering the four
 * channels on the way. Each exported copy reads the channel width from __GetDeep and hands typed
 * pointers to a row template for 8 or 16 bits, so __SetDeep has to be called for the frame
 * beforehand. Both packing functions go through pack, which also allocates a missing image, while
 * packedToWorld undoes the frame order only, not the texture order.
 */
#include "render/PixelCopies.h"

#include <string.h>

#include "Vexel3D.h"
#include "platform/PageAlloc.h"

namespace {
// Where each packed channel comes from in a world pixel (A, R, G, B).
struct ChannelOrder {
    // Indexed by packed channel, holding the index within the world pixel: from[0] = 1 in
    // kFrameOrder puts world channel 1, red, first.
    int from[4];
};
constexpr ChannelOrder kFrameOrder = {{1, 2, 3, 0}};    // R, G, B, A
constexpr ChannelOrder kTextureOrder = {{3, 2, 1, 0}};  // B, G, R, A

template <typename Channel>
void packRows(Channel *packed, const Channel *world, int32_t width, int32_t height, int32_t stride,
              ChannelOrder order) {
    for (int32_t y = 0; y < height; ++y) {
        // The row number is widened before the multiplication, so that the offset of a row far
        // into a large world is not computed in 32 bits.
        const Channel *in = world + static_cast<ptrdiff_t>(y) * stride;
        Channel *out = packed + static_cast<ptrdiff_t>(y) * 4 * width;
        for (int32_t x = 0; x < width; ++x, in += 4, out += 4) {
            for (int c = 0; c < 4; ++c) out[c] = in[order.from[c]];
        }
    }
}

template <typename Channel>
void unpackRows(Channel *world, const Channel *packed, int32_t width, int32_t height,
                int32_t stride) {
    for (int32_t y = 0; y < height; ++y) {
        const Channel *in = packed + static_cast<ptrdiff_t>(y) * 4 * width;
        Channel *out = world + static_cast<ptrdiff_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x, in += 4, out += 4) {
            // The frame table read backwards: writing to from[c] undoes a pack that read from
            // from[c]. Packed channel 3, alpha, returns to world index 0.
            for (int c = 0; c < 4; ++c) out[kFrameOrder.from[c]] = in[c];
        }
    }
}

template <typename Channel>
void copyRows(Channel *destination, int32_t destinationStride, const Channel *source,
              int32_t sourceStride, int32_t width, int32_t height) {
    for (int32_t y = 0; y < height; ++y) {
        const Channel *in = source + static_cast<ptrdiff_t>(y) * sourceStride;
        Channel *out = destination + static_cast<ptrdiff_t>(y) * destinationStride;
        // Counts channel values, not pixels, and stops after 4 * width of them. The two strides
        // may differ because each row start is computed from its own.
        for (int32_t i = 0; i < 4 * width; ++i) out[i] = in[i];
    }
}

void pack(void **image, size_t bytes, const void *pixels, int32_t width, int32_t height,
          int32_t stride, bool deep, ChannelOrder order) {
    if (width <= 0 || height <= 0) return;
    // An image passed in is reused at its present size, and bytes counts only for a new one. A
    // reused image must therefore hold 4 * width * height channel values.
    if (*image == nullptr) *image = pageAlloc(bytes);
    if (*image == nullptr) return;
    if (deep) {
        packRows(static_cast<uint16_t *>(*image), static_cast<const uint16_t *>(pixels), width,
                 height, stride, order);
    } else {
        packRows(static_cast<uint8_t *>(*image), static_cast<const uint8_t *>(pixels), width,
                 height, stride, order);
    }
}
}  // namespace

size_t packedFrameBytes(int32_t height, int32_t stride, bool deep) {
    if (height <= 0 || stride <= 0) return 0;
    // 100 rows with a stride of 1000 values take 100000 bytes at 8 bits and 200000 at 16 bits.
    return static_cast<size_t>(height) * static_cast<size_t>(stride) * (deep ? 2 : 1);
}

void worldToPacked(void **image, const void *pixels, int32_t width, int32_t height,
                   int32_t stride) {
    const bool deep = __GetDeep() != 0;
    pack(image, packedFrameBytes(height, stride, deep), pixels, width, height, stride, deep,
         kFrameOrder);
}

void textureToPacked(void **image, const void *pixels, int32_t width, int32_t height,
                     int32_t stride) {
    const bool deep = __GetDeep() != 0;
    // Sized from the width, unlike the frame image, so row padding of the source is not counted:
    // 100 x 50 pixels take 20000 bytes at 8 bits and 40000 at 16 bits.
    const size_t bytes =
        width <= 0 || height <= 0
            ? 0
            : static_cast<size_t>(width) * static_cast<size_t>(height) * (deep ? 8 : 4);
    pack(image, bytes, pixels, width, height, stride, deep, kTextureOrder);
}

void packedToWorld(void *pixels, const void *image, int32_t width, int32_t height, int32_t stride) {
    if (width <= 0 || height <= 0) return;
    if (__GetDeep() != 0) {
        unpackRows(static_cast<uint16_t *>(pixels), static_cast<const uint16_t *>(image), width,
                   height, stride);
    } else {
        unpackRows(static_cast<uint8_t *>(pixels), static_cast<const uint8_t *>(image), width,
                   height, stride);
    }
}

void copyWorldPixels(void *destination, int32_t destinationStride, const void *source,
                     int32_t sourceStride, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    if (__GetDeep() != 0) {
        copyRows(static_cast<uint16_t *>(destination), destinationStride,
                 static_cast<const uint16_t *>(source), sourceStride, width, height);
    } else {
        copyRows(static_cast<uint8_t *>(destination), destinationStride,
                 static_cast<const uint8_t *>(source), sourceStride, width, height);
    }
}

void clearWorldPixels(void *pixels, int32_t width, int32_t height, int32_t stride) {
    if (width <= 0 || height <= 0) return;
    const size_t channel = __GetDeep() != 0 ? 2 : 1;
    for (int32_t y = 0; y < height; ++y) {
        // memset works in bytes, so both the stride and the row length are scaled by the channel
        // size.
        memset(static_cast<uint8_t *>(pixels) + static_cast<size_t>(y) * stride * channel, 0,
               4 * static_cast<size_t>(width) * channel);
    }
}
