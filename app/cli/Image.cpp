#include "app/cli/Image.h"

#include <algorithm>
#include <cmath>

namespace velumo::cli {

Image resized(const Image &image, int width, int height) {
    if (image.width == width && image.height == height) return image;
    Image out(width, height);
    if (image.width <= 0 || image.height <= 0) return out;
    const float sx = static_cast<float>(image.width) / width;
    const float sy = static_cast<float>(image.height) / height;
    for (int y = 0; y < height; ++y) {
        float fy = std::clamp((y + 0.5f) * sy - 0.5f, 0.0f, static_cast<float>(image.height - 1));
        int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, image.height - 1);
        float ty = fy - y0;
        for (int x = 0; x < width; ++x) {
            float fx =
                std::clamp((x + 0.5f) * sx - 0.5f, 0.0f, static_cast<float>(image.width - 1));
            int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, image.width - 1);
            float tx = fx - x0;
            auto a = image.pixel(x0, y0), b = image.pixel(x1, y0);
            auto c = image.pixel(x0, y1), d = image.pixel(x1, y1);
            auto o = out.pixel(x, y);
            for (int k = 0; k < 4; ++k) {
                float top = a[k] + (b[k] - static_cast<float>(a[k])) * tx;
                float bottom = c[k] + (d[k] - static_cast<float>(c[k])) * tx;
                o[k] = static_cast<std::uint16_t>(std::lround(top + (bottom - top) * ty));
            }
        }
    }
    return out;
}

}  // namespace velumo::cli
