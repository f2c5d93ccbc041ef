#include "app/cli/WorldPixels.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velumo::cli {

namespace {

// 0..65535 to the host's 16-bit range 0..32768 and back; both round to nearest, so a host value
// survives the trip unchanged.
std::uint16_t toHost16(unsigned v) {
    // Full scale still fits in 32 unsigned bits: 65535 * 32768 + 32767 is 2147483647, and the
    // division gives 32768.
    return static_cast<std::uint16_t>((v * 32768u + 32767u) / 65535u);
}
std::uint16_t fromHost16(unsigned v) {
    // A host sample above 32768 is held at full scale; scaled instead, 40000 would give 79999 and
    // wrap to 14463 in 16 bits.
    return static_cast<std::uint16_t>(v >= 32768u ? 65535u : (v * 65535u + 16384u) / 32768u);
}

// One 8-bit row, A R G B, to R G B A at 16 bits: v * 257 is v in both bytes.
void widenRow8(std::span<const PF_Pixel> row, std::uint16_t *o) {
    size_t x = 0;
#if defined(__SSE2__)
    static_assert(sizeof(PF_Pixel) == 4);
    const auto *in = reinterpret_cast<const std::uint8_t *>(row.data());
    for (; x + 4 <= row.size(); x += 4, o += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 4 * x));
        // Loaded little-endian, the word has alpha in its lowest byte. Shifting right by 8 brings
        // red, green and blue down, and shifting left by 24 puts alpha on top, so the bytes A R G
        // B become R G B A.
        v = _mm_or_si128(_mm_srli_epi32(v, 8), _mm_slli_epi32(v, 24));
        // Interleaving the register with itself doubles each byte, so 0x80 becomes 0x8080; the low
        // half holds the first two pixels, the high half the next two.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 8), _mm_unpackhi_epi8(v, v));
    }
#endif
    // Takes the one to three pixels left over from the groups of four, or the whole row without
    // SSE2; x and o carry on from where the vector loop stopped.
    for (; x < row.size(); ++x) {
        const PF_Pixel &p = row[x];
        *o++ = from8(p.red);
        *o++ = from8(p.green);
        *o++ = from8(p.blue);
        *o++ = from8(p.alpha);
    }
}

// One 8-bit row, A R G B, to R G B A: each pixel's word turned by one byte.
void reorderRow8(std::span<const PF_Pixel> row, std::uint8_t *o) {
    size_t x = 0;
#if defined(__SSE2__)
    const auto *in = reinterpret_cast<const std::uint8_t *>(row.data());
    for (; x + 4 <= row.size(); x += 4, o += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                         _mm_or_si128(_mm_srli_epi32(v, 8), _mm_slli_epi32(v, 24)));
    }
#endif
    for (; x < row.size(); ++x) {
        const PF_Pixel &p = row[x];
        *o++ = p.red;
        *o++ = p.green;
        *o++ = p.blue;
        *o++ = p.alpha;
    }
}

// One 8-bit row, R G B A, to A R G B in place: each pixel's word turned by one byte the other way
// from reorderRow8's.
void rgbaToArgbRow(std::span<PF_Pixel> row) {
    size_t x = 0;
    auto *bytes = reinterpret_cast<std::uint8_t *>(row.data());
#if defined(__SSE2__)
    for (; x + 4 <= row.size(); x += 4) {
        auto *at = reinterpret_cast<__m128i *>(bytes + 4 * x);
        const __m128i v = _mm_loadu_si128(at);
        _mm_storeu_si128(at, _mm_or_si128(_mm_slli_epi32(v, 8), _mm_srli_epi32(v, 24)));
    }
#endif
    for (; x < row.size(); ++x) {
        std::uint8_t *p = bytes + 4 * x;
        const std::uint8_t red = p[0], green = p[1], blue = p[2], alpha = p[3];
        row[x] = PF_Pixel{alpha, red, green, blue};
    }
}

}  // namespace

void imageToWorld(const Image &image, World &world) {
    const bool deep = world.depth() == BitDepth::Sixteen;
    const size_t width = static_cast<size_t>(world.width());
    for (int y = 0; y < world.height(); ++y) {
        const std::uint16_t *p = &image.rgba[static_cast<size_t>(y) * width * 4];
        if (deep) {
            auto row = world.row16(y);
            for (size_t x = 0; x < width; ++x, p += 4)
                row[x] = PF_Pixel16{toHost16(p[3]), toHost16(p[0]), toHost16(p[1]), toHost16(p[2])};
        } else {
            // Narrowed in the file's channel order, then turned: both a few vector steps a pixel,
            // where the input of every frame of a render comes through here.
            const std::span<PF_Pixel> row = world.row8(y);
            narrowTo8(std::span(p, width * 4),
                      std::span(reinterpret_cast<std::uint8_t *>(row.data()), width * 4));
            rgbaToArgbRow(row);
        }
    }
}

Image worldToImage(const World &world) {
    Image image(world.width(), world.height());
    const bool deep = world.depth() == BitDepth::Sixteen;
    const size_t width = static_cast<size_t>(world.width());
    for (int y = 0; y < world.height(); ++y) {
        std::uint16_t *o = &image.rgba[static_cast<size_t>(y) * width * 4];
        if (deep) {
            for (const PF_Pixel16 &p : world.row16(y)) {
                *o++ = fromHost16(p.red);
                *o++ = fromHost16(p.green);
                *o++ = fromHost16(p.blue);
                *o++ = fromHost16(p.alpha);
            }
        } else {
            // Widening repeats the byte, so 255 becomes 65535 and 0 stays 0: both ends of the
            // range are kept exactly.
            widenRow8(world.row8(y), o);
        }
    }
    return image;
}

void worldRowToPng(const World &world, int y, std::span<std::uint8_t> row) {
    if (world.depth() == BitDepth::Eight) {
        reorderRow8(world.row8(y), row.data());
        return;
    }
    std::uint8_t *o = row.data();
    for (const PF_Pixel16 &p : world.row16(y)) {
        for (unsigned v : {p.red, p.green, p.blue, p.alpha}) {
            // Host 16384 becomes 32768, or 0x8000, and is stored as 0x80 then 0x00; a deep row
            // therefore fills width * 8 bytes.
            const std::uint16_t wide = fromHost16(v);
            *o++ = static_cast<std::uint8_t>(wide >> 8);
            *o++ = static_cast<std::uint8_t>(wide & 0xFF);
        }
    }
}

void rawRgba8ToWorld(std::span<const std::byte> in, World &world) {
    const size_t bytes = static_cast<size_t>(world.width()) * 4;
    for (int y = 0; y < world.height(); ++y) {
        const std::span<PF_Pixel> row = world.row8(y);
        std::memcpy(row.data(), in.data() + y * bytes, bytes);
        rgbaToArgbRow(row);
    }
}

void worldToRawRgba(const World &world, std::span<std::byte> out) {
    // Being size_t, this keeps the row offsets below out of int arithmetic. At width 1920 it is
    // 7680, so row 1 starts at byte 7680 for 8 bits and at 15360 for 16; output rows follow each
    // other without padding.
    const size_t samples = static_cast<size_t>(world.width()) * 4;
    for (int y = 0; y < world.height(); ++y) {
        if (world.depth() == BitDepth::Eight) {
            reorderRow8(world.row8(y), reinterpret_cast<std::uint8_t *>(out.data()) + y * samples);
            continue;
        }
        std::byte *o = out.data() + y * samples * 2;
        for (const PF_Pixel16 &p : world.row16(y)) {
            for (unsigned v : {p.red, p.green, p.blue, p.alpha}) {
                const std::uint16_t wide = fromHost16(v);
                *o++ = static_cast<std::byte>(wide & 0xFF);
                *o++ = static_cast<std::byte>(wide >> 8);
            }
        }
    }
}

}  // namespace velumo::cli
