#include "app/cli/PngEncoder.h"

#include <algorithm>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <zlib.h>

#include "app/cli/Deflate.h"

namespace velumo::cli {

namespace {

// Filter 2 ("up"): each byte minus the one above it. Our frames change slowly down a column
// (cloth shading, the clear stage around it), so most differences are zero or repeat from pixel
// to pixel, which is what the deflater looks for; it is also the cheapest filter. Rows go to the
// deflater a few dozen at a time, so that they are still in the cache when it reads them.
std::vector<std::uint8_t> filteredStream(int width, int height, int bits,
                                         const PngRowSource &rows) {
    const size_t rowBytes = static_cast<size_t>(width) * 4 * (bits / 8);
    const size_t rowsPerPart = std::max<size_t>(1, (size_t{256} << 10) / (rowBytes + 1));
    std::vector<std::uint8_t> part((rowBytes + 1) * rowsPerPart);
    std::vector<std::uint8_t> above(rowBytes, 0), row(rowBytes);
    Deflater deflater(static_cast<size_t>(bits / 2));
    std::uint8_t *o = part.data();
    for (int y = 0; y < height; ++y) {
        rows(y, row);
        *o++ = 2;
        size_t i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= rowBytes; i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&row[i]));
            const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&above[i]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + i), _mm_sub_epi8(here, up));
        }
#endif
        for (; i < rowBytes; ++i) o[i] = static_cast<std::uint8_t>(row[i] - above[i]);
        o += rowBytes;
        std::swap(row, above);
        if (o == part.data() + part.size() || y + 1 == height) {
            deflater.add({part.data(), o}, y + 1 == height);
            o = part.data();
        }
    }
    return deflater.finish();
}

class PngFile {
  public:
    void chunk(std::string_view type, std::span<const std::byte> data) {
        be32(static_cast<std::uint32_t>(data.size()));
        const size_t typeAt = bytes.size();
        for (char c : type) bytes.push_back(static_cast<std::byte>(c));
        bytes.insert(bytes.end(), data.begin(), data.end());
        be32(static_cast<std::uint32_t>(
            crc32_z(0, reinterpret_cast<const Bytef *>(bytes.data() + typeAt), bytes.size() - typeAt)));
    }
    void be32(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::byte>(v >> shift & 0xFF));
    }
    std::vector<std::byte> bytes;
};

}  // namespace

std::vector<std::byte> encodePng(int width, int height, int bits, const PngRowSource &rows) {
    const std::vector<std::uint8_t> stream = filteredStream(width, height, bits, rows);

    PngFile png;
    // Chunk lengths are limited to 2^31 - 1; a stream may be longer than that, so it is cut.
    constexpr size_t kChunk = size_t{1} << 30;
    png.bytes.reserve(8 + 25 + 13 + 16 + stream.size() + 12 * (stream.size() / kChunk + 2));
    for (int v : {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})  // \x89 P N G \r \n \x1A \n
        png.bytes.push_back(static_cast<std::byte>(v));
    PngFile header;
    header.be32(static_cast<std::uint32_t>(width));
    header.be32(static_cast<std::uint32_t>(height));
    // Depth, colour type 6 (colour and alpha), deflate, adaptive filters, not interlaced.
    for (int v : {bits, 6, 0, 0, 0}) header.bytes.push_back(static_cast<std::byte>(v));
    png.chunk("IHDR", header.bytes);
    // The samples are sRGB-encoded (rendering intent 0, perceptual); gAMA says the same to
    // readers that know no sRGB chunk, as the PNG specification recommends.
    const std::byte intent[] = {std::byte{0}};
    png.chunk("sRGB", intent);
    PngFile gamma;
    gamma.be32(45455);
    png.chunk("gAMA", gamma.bytes);
    for (size_t at = 0; at < stream.size(); at += kChunk)
        png.chunk(
            "IDAT",
            std::as_bytes(std::span(stream)).subspan(at, std::min(kChunk, stream.size() - at)));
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
