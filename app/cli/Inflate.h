// Deflate decompression (RFC 1950 zlib streams of RFC 1951 blocks), for the PNG reader of our own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velumo::cli {

// The decompressed bytes, or nullopt for a damaged stream or one that would grow past
// `expectedSize` (a PNG knows its size in advance, so nothing more is ever needed).
std::optional<std::vector<std::uint8_t>> inflateZlib(std::span<const std::uint8_t> stream,
                                                     size_t expectedSize);

}  // namespace velumo::cli
