// PNG files of 8-bit RGBA pictures, for people to look at and for comparing two renders later.
#pragma once

#include <filesystem>
#include <optional>

#include "Image.h"

namespace compare {

bool writePng(const std::filesystem::path &path, const Image &image);
std::optional<Image> readPng(const std::filesystem::path &path);

}  // namespace compare
