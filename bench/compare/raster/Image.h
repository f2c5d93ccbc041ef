// An 8-bit picture of four channels per pixel, top row first, rows without gaps. Frames are red,
// green, blue, alpha; textures blue, green, red, alpha, as the plug-ins pack them.
#pragma once

#include <cstdint>
#include <vector>

namespace compare {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h) * 4) {}
};

}  // namespace compare
