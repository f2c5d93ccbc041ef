#include "app/cli/PngEncoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "app/cli/Checksums.h"

#if defined(VELUMO_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

namespace velumo::cli {

namespace {

// A buffer that is written whole before it is read: no clearing pass over megabytes.
struct Bytes {
    std::unique_ptr<std::byte[]> data;
    size_t size = 0;

    explicit Bytes(size_t n) : data(std::make_unique_for_overwrite<std::byte[]>(n)), size(n) {}
    std::span<std::byte> span() const { return {data.get(), size}; }
};

// Filter 2 ("up"): each byte minus the one above it. Our frames change slowly down a column
// (cloth shading, the clear stage around it), so most differences are zero, and deflate's work
// and the file shrink with them; it is also the cheapest filter, one subtraction per byte.
Bytes filteredRows(int width, int height, int bits, const PngRowSource &rows) {
    const size_t rowBytes = static_cast<size_t>(width) * 4 * (bits / 8);
    Bytes out((rowBytes + 1) * static_cast<size_t>(height));
    std::vector<std::uint8_t> above(rowBytes, 0), row(rowBytes);
    auto *o = reinterpret_cast<std::uint8_t *>(out.data.get());
    for (int y = 0; y < height; ++y) {
        rows(y, row);
        *o++ = 2;
        for (size_t i = 0; i < rowBytes; ++i) o[i] = static_cast<std::uint8_t>(row[i] - above[i]);
        o += rowBytes;
        std::swap(row, above);
    }
    return out;
}

#if defined(VELUMO_HAVE_LIBDEFLATE)

// Level 1: frames are written while the next ones render, so encoding must cost little next to a
// frame; higher levels take 1.5 to 4 times as long for files 5 to 20 per cent smaller.
constexpr int kDeflateLevel = 1;

Bytes zlibStream(std::span<const std::byte> raw) {
    const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(kDeflateLevel), &libdeflate_free_compressor);
    if (!compressor) throw std::bad_alloc();
    Bytes out(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
    // The bound always suffices, so the size is never 0.
    out.size = libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), out.data.get(),
                                        out.size);
    return out;
}

#else

void put16le(std::byte *at, size_t v) {
    at[0] = static_cast<std::byte>(v & 0xFF);
    at[1] = static_cast<std::byte>(v >> 8 & 0xFF);
}

// Stored blocks of at most 65535 bytes, each after a five-byte header.
Bytes zlibStream(std::span<const std::byte> raw) {
    constexpr size_t kBlock = 65535;
    const size_t blocks = std::max<size_t>(1, (raw.size() + kBlock - 1) / kBlock);
    Bytes out(2 + blocks * 5 + raw.size() + 4);
    std::byte *o = out.data.get();
    *o++ = std::byte{0x78};
    *o++ = std::byte{0x01};
    size_t at = 0;
    do {
        const size_t n = std::min(kBlock, raw.size() - at);
        *o++ = std::byte{at + n == raw.size() ? std::uint8_t{1} : std::uint8_t{0}};
        put16le(o, n);
        put16le(o + 2, ~n & 0xFFFF);
        std::memcpy(o + 4, raw.data() + at, n);
        o += 4 + n;
        at += n;
    } while (at < raw.size());
    const std::uint32_t check = adler32(raw);
    for (int shift = 24; shift >= 0; shift -= 8)
        *o++ = static_cast<std::byte>(check >> shift & 0xFF);
    return out;
}

#endif

class PngFile {
  public:
    void chunk(std::string_view type, std::span<const std::byte> data) {
        be32(static_cast<std::uint32_t>(data.size()));
        const size_t typeAt = bytes.size();
        for (char c : type) bytes.push_back(static_cast<std::byte>(c));
        bytes.insert(bytes.end(), data.begin(), data.end());
        be32(crc32(std::span(bytes).subspan(typeAt)));
    }
    void be32(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::byte>(v >> shift & 0xFF));
    }
    std::vector<std::byte> bytes;
};

}  // namespace

std::vector<std::byte> encodePng(int width, int height, int bits, const PngRowSource &rows) {
    const Bytes raw = filteredRows(width, height, bits, rows);
    const Bytes stream = zlibStream(raw.span());

    PngFile png;
    // Chunk lengths are limited to 2^31 - 1; a stream may be longer than that, so it is cut.
    constexpr size_t kChunk = size_t{1} << 30;
    png.bytes.reserve(8 + 25 + stream.size + 12 * (stream.size / kChunk + 2));
    for (int v : {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})  // \x89 P N G \r \n \x1A \n
        png.bytes.push_back(static_cast<std::byte>(v));
    PngFile header;
    header.be32(static_cast<std::uint32_t>(width));
    header.be32(static_cast<std::uint32_t>(height));
    // Depth, colour type 6 (colour and alpha), deflate, adaptive filters, not interlaced.
    for (int v : {bits, 6, 0, 0, 0}) header.bytes.push_back(static_cast<std::byte>(v));
    png.chunk("IHDR", header.bytes);
    for (size_t at = 0; at < stream.size; at += kChunk)
        png.chunk("IDAT", stream.span().subspan(at, std::min(kChunk, stream.size - at)));
    png.chunk("IEND", {});
    return std::move(png.bytes);
}

std::vector<std::byte> encodePng(const Image &image, int bits) {
    const size_t samples = static_cast<size_t>(image.width) * 4;
    return encodePng(image.width, image.height, bits, [&](int y, std::span<std::uint8_t> row) {
        const auto in = std::span(image.rgba).subspan(static_cast<size_t>(y) * samples, samples);
        if (bits == 8) {
            narrowTo8(in, row);
            return;
        }
        for (size_t i = 0; i < samples; ++i) {
            row[2 * i] = static_cast<std::uint8_t>(in[i] >> 8);
            row[2 * i + 1] = static_cast<std::uint8_t>(in[i] & 0xFF);
        }
    });
}

}  // namespace velumo::cli
