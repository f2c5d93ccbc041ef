// Image formats of our own, available on every target: PAM (netpbm's portable arbitrary map,
// read and written, 8 or 16 bits, 1 to 4 channels) and the PNG reader (gray, gray and alpha,
// colour or colour and alpha at 8 or 16 bits, not interlaced; the writer is PngEncoder.h).
// The Windows build has no OpenImageIO, so it reads these.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "app/cli/Image.h"

namespace velumo::cli {

// Throws an input error beginning with `source` for anything that is not a complete PAM file.
Image decodePam(std::span<const std::byte> bytes, const std::string &source);
std::vector<std::byte> encodePam(const Image &image, int bits);
Image decodePng(std::span<const std::byte> bytes, const std::string &source);

}  // namespace velumo::cli
