/*
 * Converts one channel value between display encoding and linear light by the two-part sRGB
 * formula, a straight line near black and a power curve above, computed in double.
 */
#include "app/cli/SrgbCurve.h"

#include <algorithm>
#include <cmath>

namespace velumo::cli {

// NaN, negative or not, counts as black.
float srgbToLinear(float encoded) {
    if (!(encoded > 0)) return 0;
    const double v = std::min(static_cast<double>(encoded), 1.0);
    // 0.5 takes the power branch and gives about 0.214.
    return static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

float linearToSrgb(float linear) {
    if (!(linear > 0)) return 0;
    const double v = std::min(static_cast<double>(linear), 1.0);
    return static_cast<float>(v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
}

}  // namespace velumo::cli
