// How far apart two renders of the same scene are.
#pragma once

#include <array>

#include "Image.h"

namespace compare {

struct ImageDifference {
    std::array<double, 4> meanAbsolute{};  // per channel red, green, blue, alpha, in 8-bit steps
    double differingShare = 0;             // share of pixels whose colour differs by more than 8
};

// Both images must have the same size.
ImageDifference compareImages(const Image &a, const Image &b);

// |a - b| of red, green and blue times gain, opaque: where two renders part, for a person to see.
Image differencePicture(const Image &a, const Image &b, int gain);

// Share of pixels with nonzero alpha: a render that drew nothing shows up as 0.
double coverage(const Image &image);

}  // namespace compare
