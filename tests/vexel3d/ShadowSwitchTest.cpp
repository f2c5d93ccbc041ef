// The benchmarks' switch for the cloth's shadow on itself: high quality draws without it while the
// switch is off, and with it again once the switch is back on.
#include <gtest/gtest.h>

#include "tests/vexel3d/support/Scenes.h"
#include "vexel3d/src/Renderer.h"

namespace {

using namespace vxtest;

TEST(ShadowSwitch, OffLeavesTheShadowOutUntilTurnedBackOn) {
    // A narrow strip well in front of a sheet, between it and a light at 45 degrees to the right:
    // its shadow falls about 60 pixels to the left of it.
    Mesh scene = rectangle(-90, -45, 90, 45, kPlane);
    append(scene, rectangle(-10, -40, 10, 40, kPlane - 60));
    const Image clear = blank(kW, kH, false);
    auto draw = [&](bool highQuality) {
        Draw d;
        d.highQuality = highQuality;
        d.material = material(0.8f, 0.8f, 0.8f, 1.5f, 0, 0.1f);
        d.light.position[0] = 1414.2f;
        return render(scene, clear, d);
    };
    vexel3d::setShadowsEnabled(false);
    const Image off = draw(true);
    vexel3d::setShadowsEnabled(true);
    const Image on = draw(true), unshadowed = draw(false);
    const int y = kH / 2, shadow = kW / 2 - 60;
    EXPECT_NEAR(off.at(shadow, y, 1), unshadowed.at(shadow, y, 1), 2.0f / 255);
    EXPECT_LT(on.at(shadow, y, 1), 0.35f * unshadowed.at(shadow, y, 1));
}

}  // namespace
