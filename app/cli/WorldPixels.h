// Copies between pictures and host worlds of either depth (8-bit 0..255, 16-bit 0..32768).
#pragma once

#include "app/cli/Image.h"
#include "app/host/World.h"

namespace velumo::cli {

// `image` must have the world's size.
void imageToWorld(const Image &image, World &world);
Image worldToImage(const World &world);

}  // namespace velumo::cli
