// The row shader's eight-pixel path draws the picture of its four-pixel path within a step: for
// each way it takes the colour map, with and without highlights, over runs of every length and
// both halves of its steps, in the light and in the cloth's shadow.
#include <gtest/gtest.h>

#include "tests/vexel3d/support/Scenes.h"
#include "vexel3d/src/Renderer.h"
#include "vexel3d/src/RowShader.h"

namespace {

using namespace vxtest;

TEST(WideShading, DrawsTheFourPixelPicture) {
    if (!vexel3d::wideShading())
        GTEST_SKIP() << "no eight-pixel path here: the build leaves it out, or the processor "
                        "lacks AVX2 or FMA";
    constexpr int width = 330, height = 250;
    // Deep folds and a tight highlight: neighbouring pixels differ by several steps, so that a
    // pixel shaded as its neighbour shows.
    const Mesh folds = theatreMesh(width, height, 60, 60, 0.3f, 7, true);
    // A strip in front of a sheet of two triangles: the edge of its shadow crosses them, where the
    // share of the light is no plane but comes from the map along each run.
    Mesh strip = rectangle(-150, -110, 150, 110, kPlane);
    append(strip, rectangle(-10, -90, 10, 90, kPlane - 60));
    const Image background = gradientBackground(width, height, false);
    // Texels unlike their neighbours, so that a texel fetched for the wrong pixel shows; 13 x 11
    // of them are magnified, which high quality filters bilinearly from the map's first level.
    const Texture speckles = makeTexture(13, 11, false, [](int x, int y, float rgb[3]) {
        const unsigned h = unsigned(x * 73856093) ^ unsigned(y * 19349663);
        for (int c = 0; c < 3; ++c) rgb[c] = float((h >> (8 * c)) & 0xFF) / 255.0f;
    });
    // Shadows: high quality casts the cloth's shadow on itself, which a light low on the right
    // throws across the folds.
    struct Case {
        const char *name;
        const Mesh &mesh;
        bool highQuality, textured, shadows;
        float shine;
    } cases[] = {{"untextured", folds, true, false, false, 0.9f},
                 {"untextured, no highlight", folds, true, false, false, 0},
                 {"nearest, no highlight", folds, false, true, false, 0},
                 {"bilinear", folds, true, true, false, 0.9f},
                 {"bilinear, shadowed", folds, true, true, true, 0.9f},
                 {"untextured, shadowed, no highlight", folds, true, false, true, 0},
                 {"a strip's shadow on a sheet", strip, true, false, true, 0.9f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vexel3d::setShadowsEnabled(c.shadows);
        Draw draw;
        draw.highQuality = c.highQuality;
        draw.material = material(0.7f, 0.55f, 0.3f, 6.0f, c.shine, 0.1f);
        if (c.shadows) draw.light.position[0] = 1414.2f;
        if (c.textured) draw.useMap(0, &speckles, 0.9f);
        vexel3d::setWideShading(false);
        const Image four = render(c.mesh, background, draw);
        vexel3d::setWideShading(true);
        const Image eight = render(c.mesh, background, draw);
        ASSERT_GT(alphaSum(four), width * height / 4.0);
        EXPECT_LE(maxStepDifference(four, eight), 1);
    }
    vexel3d::setShadowsEnabled(true);
}

}  // namespace
