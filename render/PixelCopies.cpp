#include "render/PixelCopies.h"

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// The same shuffles on the sixteen bytes of four 8-bit or two 16-bit pixels.
template <typename Pixel, Order order>
inline __m128i packLanes(__m128i v) {
    if constexpr (sizeof(Pixel) == 4) {
        if constexpr (order == Order::Frame) {
            return _mm_or_si128(_mm_srli_epi32(v, 8), _mm_slli_epi32(v, 24));
        } else {
            const __m128i swapped = _mm_or_si128(_mm_srli_epi16(v, 8), _mm_slli_epi16(v, 8));
            return _mm_shufflehi_epi16(_mm_shufflelo_epi16(swapped, _MM_SHUFFLE(2, 3, 0, 1)),
                                       _MM_SHUFFLE(2, 3, 0, 1));
        }
    } else {
        if constexpr (order == Order::Frame) {
            return _mm_or_si128(_mm_srli_epi64(v, 16), _mm_slli_epi64(v, 48));
        } else {
            return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3)),
                                       _MM_SHUFFLE(0, 1, 2, 3));
        }
    }
}
template <typename Pixel>
inline __m128i unpackLanes(__m128i v) {
    if constexpr (sizeof(Pixel) == 4) {
        return _mm_or_si128(_mm_slli_epi32(v, 8), _mm_srli_epi32(v, 24));
    } else {
        return _mm_or_si128(_mm_slli_epi64(v, 16), _mm_srli_epi64(v, 48));
    }
}
#endif

// One row of `width` pixels through a whole-pixel shuffle: sixteen bytes at a time where SSE2 is
// there, the rest (and every pixel elsewhere) one by one.
template <typename Pixel, Order order, bool toWorld>
inline void shuffleRow(uint8_t *out, const uint8_t *in, int32_t width) {
    int32_t x = 0;
#if defined(__SSE2__)
    constexpr int32_t perBlock = 16 / sizeof(Pixel);
    for (; x + 2 * perBlock <= width; x += 2 * perBlock) {
        const __m128i a =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + x * sizeof(Pixel)));
        const __m128i b =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + x * sizeof(Pixel) + 16));
        __m128i *to = reinterpret_cast<__m128i *>(out + x * sizeof(Pixel));
        if constexpr (toWorld) {
            _mm_storeu_si128(to, unpackLanes<Pixel>(a));
            _mm_storeu_si128(to + 1, unpackLanes<Pixel>(b));
        } else {
            _mm_storeu_si128(to, packLanes<Pixel, order>(a));
            _mm_storeu_si128(to + 1, packLanes<Pixel, order>(b));
        }
    }
#endif
    for (; x < width; ++x) {
        const Pixel p = loadPixel<Pixel>(in + x * sizeof(Pixel));
        storePixel(out + x * sizeof(Pixel), toWorld ? unpackFrame(p) : packPixel(p, order));
    }
}

template <typename Pixel, Order order>
void packRows(uint8_t *packed, const uint8_t *world, int32_t width, int32_t height,
              int32_t stride) {
    constexpr size_t channel = sizeof(Pixel) / 4;
    for (int32_t y = 0; y < height; ++y) {
        shuffleRow<Pixel, order, false>(packed + static_cast<size_t>(y) * width * sizeof(Pixel),
                                        world + static_cast<size_t>(y) * stride * channel, width);
    }
}

template <typename Pixel>
void unpackRows(uint8_t *world, const uint8_t *packed, int32_t width, int32_t height,
                int32_t stride) {
    constexpr size_t channel = sizeof(Pixel) / 4;
    for (int32_t y = 0; y < height; ++y) {
        shuffleRow<Pixel, Order::Frame, true>(
            world + static_cast<size_t>(y) * stride * channel,
            packed + static_cast<size_t>(y) * width * sizeof(Pixel), width);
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
    // A new image is written whole here, its pixels by the copy and the rest cleared, so its
    // pages need no clearing pass before.
    const bool fresh = *image == nullptr;
    if (fresh) *image = pageAllocUncleared(bytes);
    if (*image == nullptr) return;
    if (order == Order::Frame) {
        packAs<Order::Frame>(*image, pixels, width, height, stride, deep);
    } else {
        packAs<Order::Texture>(*image, pixels, width, height, stride, deep);
    }
    const size_t packed = static_cast<size_t>(width) * height * (deep ? 8 : 4);
    if (fresh && bytes > packed) memset(static_cast<uint8_t *>(*image) + packed, 0, bytes - packed);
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
