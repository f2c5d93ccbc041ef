// The OpenImageIO side of ImageFiles (native build only): encoding and decoding in memory, so
// that our own code does every file access and sees every write error.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "app/cli/Image.h"

namespace velumo::cli {

// `extension` ("png", "tif", "exr", "jpg") picks the format.
Image oiioDecode(std::span<const std::byte> bytes, const std::string &extension,
                 const std::string &source);
std::vector<std::byte> oiioEncode(const Image &image, const std::string &extension, int bits);

}  // namespace velumo::cli
