// PNG files of our own, on every build: colour and alpha at 8 or 16 bits, each row filtered
// against the row above and deflated by Deflate.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "app/cli/Image.h"

namespace velumo::cli {

// Fills one row of the file's samples, red, green, blue, alpha, 16-bit samples big-endian:
// width * 4 * bits / 8 bytes. Rows are asked for in order, top to bottom, once each.
using PngRowSource = std::function<void(int y, std::span<std::uint8_t> row)>;

std::vector<std::byte> encodePng(int width, int height, int bits, const PngRowSource &rows);
std::vector<std::byte> encodePng(const Image &image, int bits);

}  // namespace velumo::cli
