// Copies between pictures and host worlds of either depth (8-bit 0..255, 16-bit 0..32768).
#pragma once

#include "app/cli/Image.h"
#include "app/host/World.h"

namespace velumo::cli {

// `image` must have the world's size.
void imageToWorld(const Image &image, World &world);
Image worldToImage(const World &world);
// Row `y` as a PNG file holds it: red, green, blue, alpha at the world's depth, 16-bit samples
// big-endian; `row` holds width * 4 samples. The values are worldToImage's.
void worldRowToPng(const World &world, int y, std::span<std::uint8_t> row);

// The whole world as raw video samples: red, green, blue, alpha at the world's depth, 16-bit
// samples little-endian; `out` holds width * height * 4 samples. The values are worldToImage's.
void worldToRawRgba(const World &world, std::span<std::byte> out);
// The other way, for an 8-bit world: `in` holds width * height * 4 bytes, red, green, blue,
// alpha, rows packed (frei0r's RGBA8888).
void rawRgba8ToWorld(std::span<const std::byte> in, World &world);

}  // namespace velumo::cli
