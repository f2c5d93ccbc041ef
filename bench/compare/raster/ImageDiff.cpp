/*
 * Measures images byte by byte over four channels per pixel: mean and thresholded differences, an
 * amplified difference picture and the share of pixels with nonzero alpha.
 */
#include "ImageDiff.h"

#include <cstdlib>

namespace compare {

ImageDifference compareImages(const Image &a, const Image &b) {
    ImageDifference result;
    const std::size_t pixels = std::size_t(a.width) * std::size_t(a.height);
    // No pixels, or buffers of unequal length, give the zeroed result before anything is indexed
    // or divided by pixels.
    if (pixels == 0 || a.pixels.size() != b.pixels.size()) return result;
    std::array<std::uint64_t, 4> sums{};
    std::size_t differing = 0;
    for (std::size_t p = 0; p < pixels; ++p) {
        int largest = 0;
        for (int c = 0; c < 4; ++c) {
            const int d = std::abs(int(a.pixels[4 * p + c]) - int(b.pixels[4 * p + c]));
            sums[c] += std::uint64_t(d);
            // Alpha enters the sums but not largest: colour differences of 8, 3, 0 leave the pixel
            // uncounted, 9, 0, 0 count it.
            if (c < 3 && d > largest) largest = d;
        }
        if (largest > 8) ++differing;
    }
    for (int c = 0; c < 4; ++c) result.meanAbsolute[c] = double(sums[c]) / double(pixels);
    result.differingShare = double(differing) / double(pixels);
    return result;
}

Image differencePicture(const Image &a, const Image &b, int gain) {
    Image out(a.width, a.height);
    if (a.pixels.size() != b.pixels.size()) return out;
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        const int d = std::abs(int(a.pixels[i]) - int(b.pixels[i])) * gain;
        // A difference of 30 at gain 10 is 300 and is held at 255; every fourth byte is alpha, set
        // opaque.
        out.pixels[i] = i % 4 == 3 ? 255 : std::uint8_t(d < 255 ? d : 255);
    }
    return out;
}

double coverage(const Image &image) {
    const std::size_t pixels = std::size_t(image.width) * std::size_t(image.height);
    if (pixels == 0) return 0;
    std::size_t covered = 0;
    for (std::size_t p = 0; p < pixels; ++p) covered += image.pixels[4 * p + 3] != 0;
    return double(covered) / double(pixels);
}

}  // namespace compare
