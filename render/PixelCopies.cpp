#include "render/PixelCopies.h"

#include <string.h>

#include "Vexel3D.h"
#include "platform/PageAlloc.h"

namespace {
// A world pixel (A, R, G, B in memory) read as one little-endian word, and its packed forms:
// frames R, G, B, A and textures B, G, R, A. Whole-pixel shuffles let the compiler vectorise.
enum class Order { Frame, Texture };

inline uint32_t packPixel(uint32_t argb, Order order) {
    return order == Order::Frame ? (argb >> 8) | (argb << 24) : __builtin_bswap32(argb);
}
inline uint64_t packPixel(uint64_t argb, Order order) {
    if (order == Order::Frame) return (argb >> 16) | (argb << 48);
    return (argb >> 48) | ((argb >> 16) & 0xFFFF0000ull) | ((argb << 16) & 0xFFFF00000000ull) |
           (argb << 48);
}
inline uint32_t unpackFrame(uint32_t rgba) {
    return (rgba << 8) | (rgba >> 24);
}
inline uint64_t unpackFrame(uint64_t rgba) {
    return (rgba << 16) | (rgba >> 48);
}

// Pixel is uint32_t (8-bit channels) or uint64_t (16-bit). Loads and stores go through memcpy: a
// world's rows need not be aligned to whole pixels.
template <typename Pixel>
inline Pixel loadPixel(const uint8_t *at) {
    Pixel p;
    memcpy(&p, at, sizeof p);
    return p;
}
template <typename Pixel>
inline void storePixel(uint8_t *at, Pixel p) {
    memcpy(at, &p, sizeof p);
}

template <typename Pixel, Order order>
void packRows(uint8_t *packed, const uint8_t *world, int32_t width, int32_t height,
              int32_t stride) {
    constexpr size_t channel = sizeof(Pixel) / 4;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *in = world + static_cast<size_t>(y) * stride * channel;
        uint8_t *out = packed + static_cast<size_t>(y) * width * sizeof(Pixel);
        for (int32_t x = 0; x < width; ++x) {
            storePixel(out + x * sizeof(Pixel),
                       packPixel(loadPixel<Pixel>(in + x * sizeof(Pixel)), order));
        }
    }
}

template <typename Pixel>
void unpackRows(uint8_t *world, const uint8_t *packed, int32_t width, int32_t height,
                int32_t stride) {
    constexpr size_t channel = sizeof(Pixel) / 4;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *in = packed + static_cast<size_t>(y) * width * sizeof(Pixel);
        uint8_t *out = world + static_cast<size_t>(y) * stride * channel;
        for (int32_t x = 0; x < width; ++x) {
            storePixel(out + x * sizeof(Pixel),
                       unpackFrame(loadPixel<Pixel>(in + x * sizeof(Pixel))));
        }
    }
}

void copyRows(uint8_t *destination, int32_t destinationStride, const uint8_t *source,
              int32_t sourceStride, int32_t width, int32_t height, size_t channel) {
    for (int32_t y = 0; y < height; ++y) {
        memcpy(destination + static_cast<size_t>(y) * destinationStride * channel,
               source + static_cast<size_t>(y) * sourceStride * channel,
               4 * static_cast<size_t>(width) * channel);
    }
}

template <Order order>
void packAs(void *image, const void *pixels, int32_t width, int32_t height, int32_t stride,
            bool deep) {
    auto *out = static_cast<uint8_t *>(image);
    const auto *in = static_cast<const uint8_t *>(pixels);
    if (deep) {
        packRows<uint64_t, order>(out, in, width, height, stride);
    } else {
        packRows<uint32_t, order>(out, in, width, height, stride);
    }
}

void pack(void **image, size_t bytes, const void *pixels, int32_t width, int32_t height,
          int32_t stride, bool deep, Order order) {
    if (width <= 0 || height <= 0) return;
    if (*image == nullptr) *image = pageAlloc(bytes);
    if (*image == nullptr) return;
    if (order == Order::Frame) {
        packAs<Order::Frame>(*image, pixels, width, height, stride, deep);
    } else {
        packAs<Order::Texture>(*image, pixels, width, height, stride, deep);
    }
}
}  // namespace

size_t packedFrameBytes(int32_t height, int32_t stride, bool deep) {
    if (height <= 0 || stride <= 0) return 0;
    return static_cast<size_t>(height) * static_cast<size_t>(stride) * (deep ? 2 : 1);
}

void worldToPacked(void **image, const void *pixels, int32_t width, int32_t height,
                   int32_t stride) {
    const bool deep = __GetDeep() != 0;
    pack(image, packedFrameBytes(height, stride, deep), pixels, width, height, stride, deep,
         Order::Frame);
}

void textureToPacked(void **image, const void *pixels, int32_t width, int32_t height,
                     int32_t stride) {
    const bool deep = __GetDeep() != 0;
    const size_t bytes =
        width <= 0 || height <= 0
            ? 0
            : static_cast<size_t>(width) * static_cast<size_t>(height) * (deep ? 8 : 4);
    pack(image, bytes, pixels, width, height, stride, deep, Order::Texture);
}

void packedToWorld(void *pixels, const void *image, int32_t width, int32_t height, int32_t stride) {
    if (width <= 0 || height <= 0) return;
    auto *out = static_cast<uint8_t *>(pixels);
    const auto *in = static_cast<const uint8_t *>(image);
    if (__GetDeep() != 0) {
        unpackRows<uint64_t>(out, in, width, height, stride);
    } else {
        unpackRows<uint32_t>(out, in, width, height, stride);
    }
}

void copyWorldPixels(void *destination, int32_t destinationStride, const void *source,
                     int32_t sourceStride, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    copyRows(static_cast<uint8_t *>(destination), destinationStride,
             static_cast<const uint8_t *>(source), sourceStride, width, height,
             __GetDeep() != 0 ? 2 : 1);
}

void clearWorldPixels(void *pixels, int32_t width, int32_t height, int32_t stride) {
    if (width <= 0 || height <= 0) return;
    const size_t channel = __GetDeep() != 0 ? 2 : 1;
    for (int32_t y = 0; y < height; ++y) {
        memset(static_cast<uint8_t *>(pixels) + static_cast<size_t>(y) * stride * channel, 0,
               4 * static_cast<size_t>(width) * channel);
    }
}
