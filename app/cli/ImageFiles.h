// Reading and writing still images by file name. The native build reads PNG, TIFF, OpenEXR and
// JPEG and writes all but PNG through OpenImageIO; every build reads and writes PAM and PNG of
// its own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/cli/Image.h"

namespace velumo::cli {

enum class ImageFormat { Png, Tiff, Exr, Jpeg, Pam };

// By extension, any case: .png, .tif/.tiff, .exr, .jpg/.jpeg, .pam.
std::optional<ImageFormat> imageFormatOf(const std::filesystem::path &path);
// Why this build cannot write the format, or nullopt when it can.
std::optional<std::string> cannotWrite(ImageFormat format);

// `source` names the data in messages. Throws an input error for damaged or unsupported data.
Image decodeImage(std::span<const std::byte> bytes, ImageFormat format, const std::string &source);
// `bits` is 8 or 16; OpenEXR is always half float, JPEG always 8 bits.
std::vector<std::byte> encodeImage(const Image &image, ImageFormat format, int bits);

Image loadImage(const std::filesystem::path &path);
void saveImage(const std::filesystem::path &path, const Image &image, int bits);

}  // namespace velumo::cli
