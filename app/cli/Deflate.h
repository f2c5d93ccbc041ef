// Deflate compression (a zlib stream of RFC 1951 blocks) for the PNG writer, made for filtered
// frames: the only repeats it looks for are runs of one byte and of one pixel, which
// is nearly all that a frame filtered against its row above repeats (clear stage, even shading).
// That search costs a few comparisons per byte and none of a general matcher's hashing, so a
// frame deflates several times faster than at zlib's or libdeflate's fastest levels, to files of
// about their size. Each block has a Huffman code of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velumo::cli {

// `pixelBytes` (1 to 32768) is the distance of the one repeat besides runs: 4 or 8 for RGBA.
std::vector<std::uint8_t> deflateZlib(std::span<const std::uint8_t> data, size_t pixelBytes);

}  // namespace velumo::cli
