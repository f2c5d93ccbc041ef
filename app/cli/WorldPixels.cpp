#include "app/cli/WorldPixels.h"

namespace velumo::cli {

namespace {

// 0..65535 to the host's 16-bit range 0..32768 and back; both round to nearest, so a host value
// survives the trip unchanged.
std::uint16_t toHost16(unsigned v) {
    return static_cast<std::uint16_t>((v * 32768u + 32767u) / 65535u);
}
std::uint16_t fromHost16(unsigned v) {
    return static_cast<std::uint16_t>(v >= 32768u ? 65535u : (v * 65535u + 16384u) / 32768u);
}

}  // namespace

void imageToWorld(const Image &image, World &world) {
    const bool deep = world.depth() == BitDepth::Sixteen;
    const size_t width = static_cast<size_t>(world.width());
    for (int y = 0; y < world.height(); ++y) {
        const std::uint16_t *p = &image.rgba[static_cast<size_t>(y) * width * 4];
        if (deep) {
            auto row = world.row16(y);
            for (size_t x = 0; x < width; ++x, p += 4)
                row[x] = PF_Pixel16{toHost16(p[3]), toHost16(p[0]), toHost16(p[1]), toHost16(p[2])};
        } else {
            auto row = world.row8(y);
            for (size_t x = 0; x < width; ++x, p += 4)
                row[x] = PF_Pixel{to8(p[3]), to8(p[0]), to8(p[1]), to8(p[2])};
        }
    }
}

Image worldToImage(const World &world) {
    Image image(world.width(), world.height());
    const bool deep = world.depth() == BitDepth::Sixteen;
    const size_t width = static_cast<size_t>(world.width());
    for (int y = 0; y < world.height(); ++y) {
        std::uint16_t *o = &image.rgba[static_cast<size_t>(y) * width * 4];
        if (deep) {
            for (const PF_Pixel16 &p : world.row16(y)) {
                *o++ = fromHost16(p.red);
                *o++ = fromHost16(p.green);
                *o++ = fromHost16(p.blue);
                *o++ = fromHost16(p.alpha);
            }
        } else {
            for (const PF_Pixel &p : world.row8(y)) {
                *o++ = from8(p.red);
                *o++ = from8(p.green);
                *o++ = from8(p.blue);
                *o++ = from8(p.alpha);
            }
        }
    }
    return image;
}

}  // namespace velumo::cli
