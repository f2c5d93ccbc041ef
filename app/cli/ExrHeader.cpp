#include "app/cli/ExrHeader.h"

#include <cstdint>

#include "app/cli/CliError.h"

namespace velumo::cli {

namespace {

constexpr std::uint32_t kExrMagic = 20000630;
constexpr std::uint32_t kMultipartFlag = 0x1000;
constexpr std::size_t kMostNameBytes = 256;  // long names: 255 characters and the terminator

std::uint32_t littleEndian32(std::span<const std::byte> bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
           std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

struct HeaderWalk {
    std::span<const std::byte> bytes;
    const std::string &source;
    std::size_t at = 8;

    [[noreturn]] void damaged() const {
        failInput(source + ": the OpenEXR header is damaged or cut short");
    }
    bool atEnd() const { return at >= bytes.size(); }
    // A zero-terminated name; false for the empty name that ends a header.
    bool name() {
        const std::size_t start = at;
        while (!atEnd() && bytes[at] != std::byte{0}) {
            if (at - start + 1 >= kMostNameBytes) damaged();
            ++at;
        }
        if (atEnd()) damaged();
        ++at;
        return at - start > 1;
    }
    void header() {
        while (name()) {
            if (!name()) damaged();  // an attribute has a type name
            if (bytes.size() - at < 4) damaged();
            const std::uint32_t size = littleEndian32(bytes, at);
            at += 4;
            if (size > bytes.size() - at) damaged();
            at += size;
        }
    }
};

}  // namespace

bool looksLikeExr(std::span<const std::byte> bytes) {
    return bytes.size() >= 4 && littleEndian32(bytes, 0) == kExrMagic;
}

void checkExrHeaders(std::span<const std::byte> bytes, const std::string &source) {
    HeaderWalk walk{bytes, source};
    if (bytes.size() < 8) walk.damaged();
    const bool multipart = (littleEndian32(bytes, 4) & kMultipartFlag) != 0;
    walk.header();
    // The headers of a multi-part file follow one another up to an empty one.
    while (multipart) {
        if (walk.atEnd()) walk.damaged();
        if (bytes[walk.at] == std::byte{0}) break;
        walk.header();
    }
}

}  // namespace velumo::cli
