/*
 * Decodes PAM and PNG bytes into an Image with four 16-bit samples a pixel, and writes such an
 * Image as PAM. Both decoders check the size and the amount of data before they create the Image,
 * and report failures through failInput with the source's name in front. decodePng gathers the
 * compressed chunks, has inflated() unpack them to an exact length, undoes the row filters in
 * place and then widens the samples. Gray is copied into all three colours, and a missing alpha
 * becomes 65535.
 */
#include "app/cli/BuiltinCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <vector>
#include <string_view>

#include <zlib.h>

#include "app/cli/CliError.h"
#include "app/cli/ImageBudget.h"
#include "app/cli/Text.h"

namespace velumo::cli {

namespace {

// The image data of a PNG: exactly `size` bytes (a PNG knows its size in advance, so a stream
// that would grow past it is as damaged as one that ends early), or nothing.
std::optional<std::vector<std::uint8_t>> inflated(std::span<const std::uint8_t> stream,
                                                  size_t size) {
    // zlib counts in 32 bits; the images we take stay far below.
    constexpr size_t kMost = std::numeric_limits<uInt>::max() - 1;
    // kMost is one below the limit of uInt because the buffer gets size + 1 bytes, and that sum
    // must fit avail_out too.
    if (size > kMost || stream.size() > kMost) return std::nullopt;
    // One byte more than the picture holds: a stream that reaches it is too long.
    std::vector<std::uint8_t> out(size + 1);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef *>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // One call has the whole input and all the room, so a result other than Z_STREAM_END means a
    // damaged, short or overlong stream. A stream of size + 1 bytes can still end properly, which
    // is why the produced count is compared too.
    const int status = inflate(&z, Z_FINISH);
    const size_t produced = z.total_out;
    inflateEnd(&z);
    if (status != Z_STREAM_END || produced != size) return std::nullopt;
    out.pop_back();
    return out;
}

class ByteWriter {
  public:
    void byte(unsigned v) { out.push_back(static_cast<std::byte>(v & 0xFF)); }
    void be16(unsigned v) {
        byte(v >> 8);
        byte(v);
    }
    void be32(std::uint32_t v) {
        be16(v >> 16);
        be16(v);
    }
    void text(std::string_view s) {
        for (char c : s) byte(static_cast<unsigned char>(c));
    }
    std::vector<std::byte> out;
};

// The PAM header: KEY VALUE lines up to ENDHDR, '#' comments allowed.
struct PamHeader {
    // -1 stands for a key that did not come; a missing DEPTH or MAXVAL then fails its range test.
    long long width = -1, height = -1, depth = -1, maxval = -1;
    size_t dataStart = 0;
};

PamHeader readPamHeader(std::string_view text, const std::string &source) {
    auto bad = [&](const std::string &why) -> PamHeader {
        failInput(source + ": not a valid PAM image (" + why + ")");
    };
    if (text.substr(0, 3) != "P7\n") bad("no P7 signature");
    PamHeader header;
    size_t at = 3;
    for (;;) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos || end - at > 256) bad("the header does not end");
        std::string_view line = trim(text.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line == "ENDHDR") break;
        size_t blank = line.find_first_of(" \t");
        std::string_view key = line.substr(0, blank);
        std::string_view value = blank == std::string_view::npos ? "" : trim(line.substr(blank));
        // The pointer selects where the number goes, so a key given twice keeps its last value.
        long long *field = key == "WIDTH"    ? &header.width
                           : key == "HEIGHT" ? &header.height
                           : key == "DEPTH"  ? &header.depth
                           : key == "MAXVAL" ? &header.maxval
                                             : nullptr;
        if (!field) continue;  // TUPLTYPE and unknown keys describe, they do not change the layout
        auto number = parseInteger(value);
        if (!number) bad("bad " + std::string(key));
        *field = *number;
    }
    checkImageSize(header.width, header.height, source);
    if (header.depth < 1 || header.depth > 4) bad("DEPTH must be 1 to 4");
    if (header.maxval < 1 || header.maxval > 65535) bad("MAXVAL must be 1 to 65535");
    header.dataStart = at;
    return header;
}

}  // namespace

Image decodePam(std::span<const std::byte> bytes, const std::string &source) {
    std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    const PamHeader header = readPamHeader(text, source);
    const size_t sampleBytes = header.maxval > 255 ? 2 : 1;
    const size_t samples = static_cast<size_t>(header.width * header.height * header.depth);
    // dataStart is at most bytes.size(), since the line break before it was found in the text, so
    // the subtraction cannot wrap. Bytes after the last sample are ignored.
    if (bytes.size() - header.dataStart < samples * sampleBytes)
        failInput(source + ": the PAM image is cut short");
    Image image(static_cast<int>(header.width), static_cast<int>(header.height));
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data() + header.dataStart);
    const auto maxval = static_cast<std::uint32_t>(header.maxval);
    auto sample = [&](size_t i) -> std::uint16_t {
        std::uint32_t v = sampleBytes == 2 ? (data[2 * i] << 8 | data[2 * i + 1]) : data[i];
        if (v > maxval) v = maxval;
        // Scales 0..maxval to 0..65535, rounded by the added half: with maxval 2, a sample of 1
        // gives (65535 + 1) / 2 = 32768. The largest sum, 65535 * 65535 + 32767, still fits 32
        // bits, but only because v was cut to maxval.
        return static_cast<std::uint16_t>((v * 65535u + maxval / 2) / maxval);
    };
    const size_t depth = static_cast<size_t>(header.depth);
    for (size_t p = 0; p < static_cast<size_t>(header.width * header.height); ++p) {
        std::uint16_t *o = &image.rgba[p * 4];
        const size_t s = p * depth;
        if (depth <= 2) {
            o[0] = o[1] = o[2] = sample(s);
            o[3] = depth == 2 ? sample(s + 1) : 65535;
        } else {
            o[0] = sample(s);
            o[1] = sample(s + 1);
            o[2] = sample(s + 2);
            o[3] = depth == 4 ? sample(s + 3) : 65535;
        }
    }
    return image;
}

std::vector<std::byte> encodePam(const Image &image, int bits) {
    ByteWriter w;
    w.text("P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " + std::to_string(image.height) +
           "\nDEPTH 4\nMAXVAL " + (bits == 16 ? "65535" : "255") +
           "\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
    for (std::uint16_t v : image.rgba) bits == 16 ? w.be16(v) : w.byte(to8(v));
    // A plain return does not move a member, so without std::move the whole buffer would be
    // copied.
    return std::move(w.out);
}

Image decodePng(std::span<const std::byte> bytes, const std::string &source) {
    auto bad = [&](const std::string &why) {
        failInput(source + ": not a readable PNG image (" + why + ")");
    };
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || !std::equal(signature, signature + 8, data)) bad("no PNG signature");
    auto be32 = [&](size_t at) {
        return std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 |
               std::uint32_t(data[at + 2]) << 8 | data[at + 3];
    };
    std::uint32_t width = 0, height = 0;
    int depth = 0, colourType = -1;
    std::vector<std::uint8_t> compressed;
    bool ended = false;
    for (size_t at = 8; !ended;) {
        if (at + 12 > bytes.size()) bad("cut short");
        const std::uint32_t length = be32(at);
        // Compared by subtraction, which cannot wrap after the test above; adding a length near
        // 2^32 could, where size_t has 32 bits.
        if (length > bytes.size() - at - 12) bad("cut short");
        const std::string_view type(reinterpret_cast<const char *>(data + at + 4), 4);
        const std::uint8_t *body = data + at + 8;
        // The checksum covers the type and the body but not the length field, hence length + 4
        // bytes from at + 4.
        if (crc32_z(0, data + at + 4, length + 4) != be32(at + 8 + length)) bad("damaged chunk");
        if (type == "IHDR") {
            if (length != 13) bad("bad header");
            width = be32(at + 8);
            height = be32(at + 12);
            depth = body[8];
            colourType = body[9];
            if (body[10] != 0 || body[11] != 0) bad("unknown compression or filter");
            if (body[12] != 0) bad("interlaced images are not supported");
        } else if (type == "IDAT") {
            // The chunks are pieces of one zlib stream and may break it anywhere, so they are
            // joined before unpacking.
            compressed.insert(compressed.end(), body, body + length);
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    checkImageSize(width, height, source, bytes.size());
    // Samples per pixel by colour type. A palette image (type 3) gets 0 and is refused below.
    const int channels = colourType == 0   ? 1
                         : colourType == 2 ? 3
                         : colourType == 4 ? 2
                         : colourType == 6 ? 4
                                           : 0;
    if (channels == 0 || (depth != 8 && depth != 16))
        bad("only 8 or 16-bit gray, gray and alpha, colour, colour and alpha are supported");
    const size_t pixelBytes = static_cast<size_t>(channels * depth / 8);
    const size_t rowBytes = pixelBytes * width;
    // Each row carries one filter byte in front: 10 by 4 pixels of 8-bit colour make rows of 30 +
    // 1 bytes, 124 in all.
    auto raw = inflated(compressed, (rowBytes + 1) * height);
    if (!raw || raw->size() != (rowBytes + 1) * height) bad("damaged image data");

    // Undo the filters row by row, in place: each row refers to the one above, already undone.
    std::uint8_t *rows = raw->data();
    for (size_t y = 0; y < height; ++y) {
        std::uint8_t *row = rows + y * (rowBytes + 1);
        const int filter = row[0];
        std::uint8_t *line = row + 1;
        const std::uint8_t *above = y > 0 ? rows + (y - 1) * (rowBytes + 1) + 1 : nullptr;
        for (size_t i = 0; i < rowBytes; ++i) {
            // a is the same byte of the pixel to the left, b the one above, c the one above and
            // left; outside the picture they are 0. For 16-bit colour, a lies 6 bytes back.
            const int a = i >= pixelBytes ? line[i - pixelBytes] : 0;
            const int b = above ? above[i] : 0;
            const int c = above && i >= pixelBytes ? above[i - pixelBytes] : 0;
            int predictor = 0;
            switch (filter) {
                case 0:
                    break;
                case 1:
                    predictor = a;
                    break;
                case 2:
                    predictor = b;
                    break;
                case 3:
                    predictor = (a + b) / 2;
                    break;
                case 4: {
                    // Picks the neighbour nearest to a + b - c, ties going to a, then b. With a
                    // 50, b 60 and c 40, p is 70 and the distances are 20, 10 and 30, so b is
                    // taken. Another tie order would decode wrong pixels.
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                              pc = std::abs(p - c);
                    predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                default:
                    bad("unknown row filter");
            }
            // The sum wraps at 256, as the PNG filters require: 200 + 100 gives 44. Later bytes
            // use this restored value as their a.
            line[i] = static_cast<std::uint8_t>(line[i] + predictor);
        }
    }
    Image image(static_cast<int>(width), static_cast<int>(height));
    for (size_t y = 0; y < height; ++y) {
        const std::uint8_t *line = rows + y * (rowBytes + 1) + 1;
        for (size_t x = 0; x < width; ++x) {
            std::uint16_t v[4];
            for (int k = 0; k < channels; ++k) {
                const std::uint8_t *s = line + x * pixelBytes + static_cast<size_t>(k * depth / 8);
                v[k] = depth == 16 ? static_cast<std::uint16_t>(s[0] << 8 | s[1]) : from8(s[0]);
            }
            auto o = image.pixel(static_cast<int>(x), static_cast<int>(y));
            // Only the first entries of v, as many as there are channels, are filled, so the
            // choices here must follow the channel count: with 2 the alpha is v[1], with 4 it is
            // v[3].
            const bool colour = channels >= 3;
            o[0] = v[0];
            o[1] = colour ? v[1] : v[0];
            o[2] = colour ? v[2] : v[0];
            o[3] = channels == 4 ? v[3] : channels == 2 ? v[1] : 65535;
        }
    }
    return image;
}

}  // namespace velumo::cli
