// The two checksums of a PNG file: CRC-32 over each chunk, Adler-32 over its zlib stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velumo::cli {

std::uint32_t crc32(std::span<const std::byte> data);
// `start` is the sum of the bytes before `data`, to sum a stream in parts.
std::uint32_t adler32(std::span<const std::byte> data, std::uint32_t start = 1);

}  // namespace velumo::cli
