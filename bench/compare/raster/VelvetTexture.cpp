/*
 * Computes a square texture from cosines alone: each texel gets a red weave, replaced by a gold
 * cord in a narrow band of rows, and channel() turns the results into bytes.
 */
#include "VelvetTexture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace compare {
namespace {

std::uint8_t channel(double value) {
    return std::uint8_t(std::clamp(value, 0.0, 255.0) + 0.5);
}

}  // namespace

Image makeVelvetTexture(int size) {
    Image texture(size, size);
    const double cell = size / 32.0;
    const double twoPi = 2 * std::numbers::pi;
    // The cloth's bottom row samples v = 0.99, so the hem lies near the last rows.
    const double braidTop = 0.93 * size, braidBottom = 0.965 * size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double a = std::cos(twoPi * (x + y) / (2 * cell));
            const double b = std::cos(twoPi * (x - y) / (2 * cell));
            // The product of the two diagonal waves repeats every cell along x and y, 16 texels at
            // size 512, and weave stays within 0 to 1.
            const double weave = 0.5 + 0.5 * a * b;
            double red = 120 + 70 * weave, green = 6 + 10 * weave, blue = 14 + 12 * weave;
            // At size 512 the band is rows 477 to 494.
            if (y >= braidTop && y < braidBottom) {
                // A rounded cord: brightest along its middle.
                const double t = (y - braidTop) / (braidBottom - braidTop);
                const double round = std::sin(std::numbers::pi * t);
                const double twist = 0.85 + 0.15 * std::cos(twoPi * (x - 2 * y) / cell);
                red = (150 + 90 * round) * twist;
                green = (105 + 70 * round) * twist;
                blue = (25 + 25 * round) * twist;
            }
            std::uint8_t *p =
                &texture.pixels[(std::size_t(y) * std::size_t(size) + std::size_t(x)) * 4];
            p[0] = channel(blue);
            p[1] = channel(green);
            p[2] = channel(red);
            p[3] = 255;
        }
    }
    return texture;
}

}  // namespace compare
