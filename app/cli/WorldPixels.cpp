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
    for (int y = 0; y < world.height(); ++y) {
        for (int x = 0; x < world.width(); ++x) {
            auto p = image.pixel(x, y);
            if (deep) {
                world.pixel16(x, y) =
                    PF_Pixel16{toHost16(p[3]), toHost16(p[0]), toHost16(p[1]), toHost16(p[2])};
            } else {
                world.pixel8(x, y) = PF_Pixel{to8(p[3]), to8(p[0]), to8(p[1]), to8(p[2])};
            }
        }
    }
}

Image worldToImage(const World &world) {
    Image image(world.width(), world.height());
    const bool deep = world.depth() == BitDepth::Sixteen;
    for (int y = 0; y < world.height(); ++y) {
        for (int x = 0; x < world.width(); ++x) {
            auto o = image.pixel(x, y);
            if (deep) {
                const PF_Pixel16 &p = world.pixel16(x, y);
                o[0] = fromHost16(p.red);
                o[1] = fromHost16(p.green);
                o[2] = fromHost16(p.blue);
                o[3] = fromHost16(p.alpha);
            } else {
                const PF_Pixel &p = world.pixel8(x, y);
                o[0] = from8(p.red);
                o[1] = from8(p.green);
                o[2] = from8(p.blue);
                o[3] = from8(p.alpha);
            }
        }
    }
    return image;
}

}  // namespace velumo::cli
