// A picture in memory between files and host worlds: straight red, green, blue, alpha at 16 bits
// (0 to 65535), rows packed. Both host depths convert into it and back without loss.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velumo::cli {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint16_t> rgba;

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}

    std::span<std::uint16_t> pixel(int x, int y) {
        return std::span(rgba).subspan((static_cast<size_t>(y) * width + x) * 4, 4);
    }
    std::span<const std::uint16_t> pixel(int x, int y) const {
        return std::span(rgba).subspan((static_cast<size_t>(y) * width + x) * 4, 4);
    }
};

// The largest picture any reader accepts: keeps a damaged header from asking for gigabytes.
inline constexpr long long kMaxImagePixels = 16384LL * 16384LL;

// Bilinear resampling to another size (a frame whose input is not the frame size).
Image resized(const Image &image, int width, int height);

inline std::uint16_t from8(unsigned v) {
    return static_cast<std::uint16_t>(v * 257u);
}
inline std::uint8_t to8(unsigned v) {
    return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
}

// to8 of every sample; `out` holds as many as `in`.
void narrowTo8(std::span<const std::uint16_t> in, std::span<std::uint8_t> out);

}  // namespace velumo::cli
