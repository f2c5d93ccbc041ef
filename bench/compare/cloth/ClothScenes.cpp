#include "ClothScenes.h"

#include <cmath>

#include "cloth/Cloth.h"

namespace clothbench {
namespace {

// A fixed-point control value as the host stores it, divided as the driver divides it.
float fixed(double shown, double divisor = 1) {
    return float(double(std::lround(shown * 65536)) / 65536.0 / divisor);
}

}  // namespace

void startDefaultTheatre(ClothBuffers &buffers, bool selfIntersection) {
    setClothLayout(40, 40, true);
    cloth.motionEnabled = 1;
    cloth.tieFrequency = 1;                 // "Blind frequency" Rare
    cloth.motionSpeed = fixed(2.5, 1000);   // "Motion speed "
    cloth.foldingSpeed = fixed(2.5, 1000);  // "Folding speed"
    cloth.freeWeight = fixed(10);
    cloth.gravity = fixed(9.8);
    cloth.windForce = fixed(0);
    cloth.accelerator = fixed(100, 100);
    const double pi = 3.141592;
    const double a = (fixed(90) - 90) * pi / 180;  // "Wind direction XY"
    const double b = fixed(0.1) * pi / 180;        // "Wind direction XZ"
    cloth.wind[0] = float(10 * std::cos(a));
    cloth.wind[1] = float(10 * std::sin(a));
    cloth.wind[2] = float(10 * std::sin(b));
    cloth.collisionMode = selfIntersection ? 2 : 1;
    buffers.allocate();
    placeTwoSheets(FixationTopTied);
    buffers.initial = buffers.a;
    resetAndPreroll(0);
}

void runFrames(int frames) {
    runSteps(4 * frames);
}

void foldedSheet(ClothBuffers &buffers, int32_t columns, int32_t rows) {
    setClothLayout(columns, rows, false);
    buffers.allocate();
    const float sx = cloth.clothExtent / float(columns - 1);
    const float sy = cloth.clothExtent / float(rows - 1);
    const float r = 1.5f * (sy > sx ? sy : sx);
    const float layerLength = 8.0f * sy;
    std::uint32_t state = 12345;
    auto jitter = [&state] {  // in [-0.5, 0.5)
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state >> 8) / 16777216.0f - 0.5f;
    };
    for (int32_t i = 0; i < rows; ++i) {
        const float t = float(i) * sy;
        const int32_t layer = int32_t(t / layerLength);
        const float along = t - float(layer) * layerLength;
        for (int32_t j = 0; j < columns; ++j) {
            ClothNode &n = buffers.a[std::size_t(i) * std::size_t(columns) + std::size_t(j)];
            n.x = float(j) * sx + 0.3f * sx * jitter();
            n.y = (layer % 2 == 0 ? along : layerLength - along) + 0.3f * sy * jitter();
            n.z = float(layer) * 0.6f * r + 0.3f * r * jitter();
            n.w = 1.0f;
        }
    }
    buffers.initial = buffers.a;
    buffers.b = buffers.a;
}

}  // namespace clothbench
