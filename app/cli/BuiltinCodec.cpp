#include "app/cli/BuiltinCodec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "app/cli/CliError.h"
#include "app/cli/Text.h"

namespace velumo::cli {

namespace {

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
    if (header.width < 1 || header.height < 1) bad("no size");
    if (header.width * header.height > kMaxImagePixels) bad("larger than 16384 x 16384");
    if (header.depth < 1 || header.depth > 4) bad("DEPTH must be 1 to 4");
    if (header.maxval < 1 || header.maxval > 65535) bad("MAXVAL must be 1 to 65535");
    header.dataStart = at;
    return header;
}

std::uint32_t crc32(std::span<const std::byte> data) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::byte b : data) c = table[(c ^ static_cast<std::uint32_t>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void pngChunk(ByteWriter &w, std::string_view type, std::span<const std::byte> data) {
    w.be32(static_cast<std::uint32_t>(data.size()));
    size_t typeAt = w.out.size();
    w.text(type);
    w.out.insert(w.out.end(), data.begin(), data.end());
    w.be32(crc32(std::span(w.out).subspan(typeAt)));
}

}  // namespace

Image decodePam(std::span<const std::byte> bytes, const std::string &source) {
    std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    const PamHeader header = readPamHeader(text, source);
    const size_t sampleBytes = header.maxval > 255 ? 2 : 1;
    const size_t samples = static_cast<size_t>(header.width * header.height * header.depth);
    if (bytes.size() - header.dataStart < samples * sampleBytes)
        failInput(source + ": the PAM image is cut short");
    Image image(static_cast<int>(header.width), static_cast<int>(header.height));
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data() + header.dataStart);
    const auto maxval = static_cast<std::uint32_t>(header.maxval);
    auto sample = [&](size_t i) -> std::uint16_t {
        std::uint32_t v = sampleBytes == 2 ? (data[2 * i] << 8 | data[2 * i + 1]) : data[i];
        if (v > maxval) v = maxval;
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
    return std::move(w.out);
}

std::vector<std::byte> encodeStoredPng(const Image &image, int bits) {
    ByteWriter raw;  // the filtered scanlines: filter type 0, then the row
    for (int y = 0; y < image.height; ++y) {
        raw.byte(0);
        const std::uint16_t *row = &image.rgba[static_cast<size_t>(y) * image.width * 4];
        for (size_t i = 0; i < static_cast<size_t>(image.width) * 4; ++i)
            bits == 16 ? raw.be16(row[i]) : raw.byte(to8(row[i]));
    }
    ByteWriter z;  // zlib stream of stored blocks
    z.byte(0x78);
    z.byte(0x01);
    const auto &data = raw.out;
    std::uint32_t a = 1, b = 0;
    for (std::byte d : data) {
        a = (a + static_cast<std::uint32_t>(d)) % 65521u;
        b = (b + a) % 65521u;
    }
    size_t at = 0;
    do {
        size_t n = std::min<size_t>(65535, data.size() - at);
        z.byte(at + n == data.size() ? 1 : 0);
        z.byte(n);
        z.byte(n >> 8);
        z.byte(~n);
        z.byte(~n >> 8);
        z.out.insert(z.out.end(), data.begin() + static_cast<long>(at),
                     data.begin() + static_cast<long>(at + n));
        at += n;
    } while (at < data.size());
    z.be32(b << 16 | a);

    ByteWriter png;
    png.out = {std::byte{0x89}, std::byte{'P'},  std::byte{'N'},  std::byte{'G'},
               std::byte{'\r'}, std::byte{'\n'}, std::byte{0x1A}, std::byte{'\n'}};
    ByteWriter ihdr;
    ihdr.be32(static_cast<std::uint32_t>(image.width));
    ihdr.be32(static_cast<std::uint32_t>(image.height));
    ihdr.byte(bits == 16 ? 16 : 8);
    ihdr.byte(6);  // red, green, blue, alpha
    ihdr.byte(0);
    ihdr.byte(0);
    ihdr.byte(0);
    pngChunk(png, "IHDR", ihdr.out);
    pngChunk(png, "IDAT", z.out);
    pngChunk(png, "IEND", {});
    return std::move(png.out);
}

}  // namespace velumo::cli
