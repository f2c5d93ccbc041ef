// How large a picture read from a file may be, checked from its header before anything is
// allocated: sides up to 16384 and a byte budget for the decoded picture, so that a small damaged
// or hostile file cannot ask for gigabytes.
#pragma once

#include <cstdint>
#include <string>

namespace velumo::cli {

inline constexpr long long kMaxImageSide = 16384;
// 16-bit red, green, blue and alpha: 8 bytes a pixel, so 134 million pixels (16384 x 8192).
inline constexpr std::uint64_t kMaxDecodedImageBytes = std::uint64_t(1) << 30;
// No image coding we read packs more than this many decoded bytes into one byte of file (deflate
// stops near 1032 to 1 on 8-bit samples, which decode to twice their size).
inline constexpr std::uint64_t kMaxDecodedBytesPerFileByte = 8192;

// The decoded size of a width x height picture, in bytes; throws an input error naming `source`
// when a side is not positive or too long, the picture is past the budget, or `fileBytes` (when
// known, else 0) are too few to hold it.
std::uint64_t checkImageSize(long long width, long long height, const std::string &source,
                             std::uint64_t fileBytes = 0);

}  // namespace velumo::cli
