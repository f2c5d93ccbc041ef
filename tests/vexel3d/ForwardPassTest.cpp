// The one-sample depth pass that shades as it tests draws the picture of the pass that tests the
// whole tile first and shades after, to the bit: where folds and the two sheets overlap, where
// faces lie at the same depth (the first of the sorted order keeps a pixel), at the tiles' and
// the frame's short edges, textured or not, at both depths.
#include <gtest/gtest.h>

#include "tests/vexel3d/support/Scenes.h"
#include "vexel3d/src/Renderer.h"
#include "vexel3d/src/RowShader.h"

namespace {

using namespace vxtest;

TEST(ShadingWhileTesting, DrawsThePictureOfShadingAfter) {
    constexpr int width = 263, height = 141;  // short last tiles, a row's last block cut off
    Mesh mesh = theatreMesh(width, height, 30, 30, 0.25f, 6, true);
    // Faces at one depth, overlapping in part, each with the whole map across it: which one keeps
    // a pixel shows in its texel.
    append(mesh, rectangle(-100, -50, 20, 40, kPlane - 8));
    append(mesh, rectangle(-60, -30, 70, 60, kPlane - 8));
    append(mesh, rectangle(-80.3f, -20.7f, 40.2f, 10.4f, kPlane - 8));
    const Texture map = makeTexture(37, 23, false, [](int x, int y, float rgb[3]) {
        rgb[0] = float(x % 7) / 6, rgb[1] = float(y % 5) / 4, rgb[2] = float((x + y) % 3) / 2;
    });
    // Four pixels a step, whose colours are surfaceColours' to the bit: the pass that shades after
    // takes surfaceColours for a row's cut-off block and its crowded rows, where the eight-pixel
    // path's fused products would differ by less than a step.
    vexel3d::setWideShading(false);
    for (bool deep : {false, true})
        for (bool textured : {false, true})
            for (uint8_t mode : {uint8_t(VX_MODE_PHONG), uint8_t(VX_MODE_BEZIER)}) {
                SCOPED_TRACE(testing::Message()
                             << (deep ? "16 bits" : "8 bits") << (textured ? ", textured" : "")
                             << ", mode " << int(mode));
                const Image background = gradientBackground(width, height, deep);
                Draw draw;
                draw.mode = mode;
                draw.highQuality = false;
                if (textured) draw.useMap(0, &map, 1.0f);
                vexel3d::setShadingWhileTesting(false);
                const Image after = render(mesh, background, draw);
                vexel3d::setShadingWhileTesting(true);
                const Image meanwhile = render(mesh, background, draw);
                ASSERT_GT(alphaSum(after), width * height / 4.0);
                EXPECT_EQ(meanwhile.bytes, after.bytes);
                EXPECT_EQ(meanwhile.words, after.words);
            }
    vexel3d::setWideShading(true);
}

}  // namespace
