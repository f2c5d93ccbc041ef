// A mesh whose tiles set up their own triangles, as the largest meshes are so that their set-up
// triangles fit a 32-bit process, is the picture of the same mesh set up whole in one pass, to the
// bit, in every mode and at both depths.
#include <gtest/gtest.h>

#include "tests/vexel3d/support/Scenes.h"
#include "vexel3d/src/Renderer.h"
#include "vexel3d/src/RowShader.h"

namespace {

using namespace vxtest;

TEST(Bands, EveryBandingDrawsTheOnePassPicture) {
    constexpr int width = 330, height = 250;  // four tile rows, the last one short
    Mesh mesh = theatreMesh(width, height, 60, 60, 0.12f, 4);
    append(mesh, rectangle(-40, -30, 60, 50, kPlane - 5));  // a face across the band edges
    struct Case {
        const char *name;
        uint8_t mode;
        bool highQuality;
        float transparency;
    } cases[] = {{"phong", VX_MODE_PHONG, true, 0},
                 {"phong low", VX_MODE_PHONG, false, 0},
                 {"flat", VX_MODE_FLAT, true, 0},
                 {"rough", VX_MODE_ROUGH, false, 0},
                 {"see-through", VX_MODE_PHONG, true, -0.4f},
                 {"bezier", VX_MODE_BEZIER, true, 0}};
    // Four pixels a step, whose colours are surfaceColours' to the bit: the bands' pass takes
    // surfaceColours for a row's cut-off block and its crowded rows where the one-pass picture's
    // forward pass takes the row shader, whose eight-pixel path differs there by less than a step.
    vexel3d::setWideShading(false);
    for (bool deep : {false, true}) {
        const Image background = gradientBackground(width, height, deep);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (deep ? ", 16 bits" : ", 8 bits"));
            Draw draw;
            draw.mode = c.mode;
            draw.highQuality = c.highQuality;
            draw.material.transparency = c.transparency;
            vexel3d::setBandTriangleLimit(size_t(1) << 30);
            const Image whole = render(mesh, background, draw);
            ASSERT_GT(alphaSum(whole), width * height / 4.0);
            // Half the mesh and a single triangle as the bound: both set up tile by tile.
            for (size_t limit : {mesh.triangles.size() / 2, size_t(1)}) {
                vexel3d::setBandTriangleLimit(limit);
                const Image banded = render(mesh, background, draw);
                EXPECT_EQ(banded.bytes, whole.bytes) << "limit " << limit;
                EXPECT_EQ(banded.words, whole.words) << "limit " << limit;
            }
        }
    }
    vexel3d::setBandTriangleLimit(0);
    vexel3d::setWideShading(true);
}

// Triangles of about half a pixel, most of them drawn by the depth test's short way for small
// triangles, and slivers along the folds that are too long for it: the picture is that of the
// general way, to the bit, at both depths and with the mesh set up whole or tile by tile.
TEST(SmallTriangles, DrawTheGeneralPicture) {
    constexpr int width = 330, height = 250;
    Mesh mesh = theatreMesh(width, height, 250, 250, 0.3f, 6);
    for (bool deep : {false, true}) {
        const Image background = gradientBackground(width, height, deep);
        for (size_t limit : {size_t(1) << 30, size_t(1)}) {
            SCOPED_TRACE(testing::Message()
                         << (deep ? "16 bits" : "8 bits") << ", limit " << limit);
            Draw draw;
            draw.mode = VX_MODE_PHONG;
            draw.highQuality = true;
            vexel3d::setBandTriangleLimit(limit);
            vexel3d::setSmallTrianglePath(false);
            const Image general = render(mesh, background, draw);
            vexel3d::setSmallTrianglePath(true);
            const Image small = render(mesh, background, draw);
            ASSERT_GT(alphaSum(general), width * height / 4.0);
            EXPECT_EQ(small.bytes, general.bytes);
            EXPECT_EQ(small.words, general.words);
        }
    }
    vexel3d::setBandTriangleLimit(0);
}

}  // namespace
