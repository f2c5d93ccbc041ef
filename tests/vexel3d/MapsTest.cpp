// The material maps and glass: what each one changes, and what it must leave alone.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/vexel3d/support/Scenes.h"

namespace {

using namespace vxtest;

Mesh square() {
    return vxtest::rectangle(-80, -40, 80, 40, kPlane);
}  // u, v from 0.01 to 0.99

// Eight vertical stripes, black and white.
vxtest::Texture stripes(bool deep) {
    return vxtest::makeTexture(64, 16, deep, [](int x, int, float rgb[3]) {
        rgb[0] = rgb[1] = rgb[2] = (x / 8) % 2 ? 1.0f : 0.0f;
    });
}

// Screen column of the middle of stripe k on the square (u from 0.01 at x = 20 to 0.99 at 180).
int stripeColumn(int k) {
    float u = (k * 8 + 4) / 64.0f;
    return int(20 + (u - 0.01f) / 0.98f * 160);
}

TEST(OpacityMap, BackgroundShowsExactlyThroughTheTransparentStripes) {
    for (bool deep : {false, true})
        for (bool hq : {false, true}) {
            Image bg = vxtest::gradientBackground(kW, kH, deep);
            vxtest::Texture map = stripes(deep);
            Draw d;
            d.highQuality = hq;
            d.useMap(1, &map, 1.0f);
            Image out = vxtest::render(square(), bg, d);
            for (int k = 0; k < 8; ++k)
                for (int y = 30; y < 70; y += 7) {
                    int x = stripeColumn(k);
                    for (int c = 0; c < 4; ++c) {
                        if (k % 2 == 0) {
                            EXPECT_EQ(out.at(x, y, c), bg.at(x, y, c)) << k << " " << deep << hq;
                        } else if (c == 1) {
                            EXPECT_GT(std::fabs(out.at(x, y, c) - bg.at(x, y, c)), 0.05f);
                        }
                    }
                }
        }
}

TEST(BumpMap, ChangesTheShadingButNotTheCoverage) {
    Image clear = vxtest::blank(kW, kH, false);
    vxtest::Texture lace = vxtest::makeTexture(32, 32, false, [](int x, int y, float rgb[3]) {
        rgb[0] = rgb[1] = rgb[2] = 0.5f + 0.5f * std::sin(x * 0.8f) * std::cos(y * 0.6f);
    });
    Draw plain, bumped;
    plain.material = bumped.material = vxtest::material(0.6f, 0.6f, 0.6f, 2, 5, 0);
    bumped.useMap(2, &lace, 0.01f);  // "Bump percent" 10
    for (bool hq : {false, true}) {
        plain.highQuality = bumped.highQuality = hq;
        Image a = vxtest::render(square(), clear, plain),
              b = vxtest::render(square(), clear, bumped);
        double change = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                ASSERT_EQ(a.at(x, y, 3), b.at(x, y, 3)) << x << "," << y;
                change += std::fabs(a.at(x, y, 0) - b.at(x, y, 0));
            }
        EXPECT_GT(change / (160 * 80), 0.02) << "the relief shows under the light";
    }
}

TEST(ColourMap, ModulatesTheDiffuseColourByItsAmount) {
    Image clear = vxtest::blank(kW, kH, false);
    vxtest::Texture map = stripes(false);
    Draw d;
    d.material = vxtest::material(1, 1, 1, 1, 0, 1);  // fully self-lit: the base colour shows
    d.useMap(0, &map, 0.75f);
    Image out = vxtest::render(square(), clear, d);
    EXPECT_NEAR(out.at(stripeColumn(0), 50, 0), 0.25f, 1.5f / 255);  // black stripe at 75 %
    EXPECT_NEAR(out.at(stripeColumn(1), 50, 0), 1.0f, 1.5f / 255);
}

TEST(Glass, ZeroRefractionAndAberrationLeaveTheBackgroundUnmoved) {
    // Fully transparent glass shows nothing but the layer behind, here not bent at all.
    Image bg = vxtest::gradientBackground(kW, kH, false);
    Mesh wavy = vxtest::sheetMesh(kW, kH, 12, 6, 0.3f, 3);
    Draw glass;
    glass.material = vxtest::material(0.3f, 0.5f, 0.7f, 1.5f, 4, 0.2f, -1);
    glass.glass.enabled = 1;
    glass.glass.opticalCoefficient = 1.5f;
    EXPECT_EQ(vxtest::render(wavy, bg, glass).bytes, bg.bytes);
    glass.glass.refraction = -5;
    EXPECT_NE(vxtest::render(wavy, bg, glass).bytes, bg.bytes);
}

TEST(Glass, AberrationSeparatesTheChannelsAtAnEdge) {
    // A grey background with one sharp vertical edge, behind clear glass whose normals lean left.
    Image bg = vxtest::blank(kW, kH, false);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 4; ++c)
                bg.bytes[(size_t(y) * kW + x) * 4 + c] = c == 3 ? 255 : (x < 100 ? 30 : 220);
    Mesh m = square();
    for (MeshVertex &v : m.vertices) v.nx = 0.6f, v.nz = 0.8f;
    Draw d;
    d.mode = VX_MODE_PHONG;
    d.material = vxtest::material(0.5f, 0.5f, 0.5f, 1, 0, 0, -1);  // fully see-through
    d.glass.enabled = 1;
    d.glass.opticalCoefficient = 1.5f;
    d.glass.refraction = -5;
    auto spread = [](const Image &im) {
        float worst = 0;
        for (int x = 0; x < kW; ++x)
            worst = std::fmax(worst, std::fabs(im.at(x, 50, 0) - im.at(x, 50, 2)));
        return worst;
    };
    EXPECT_LT(spread(vxtest::render(m, bg, d)), 1.5f / 255) << "no aberration: grey stays grey";
    d.glass.aberration = 50;
    EXPECT_GT(spread(vxtest::render(m, bg, d)), 0.3f) << "coloured fringes at the edge";
}

TEST(ReflectionMap, ShowsOnAClothWithoutTextureCoordinates) {
    Image clear = vxtest::blank(kW, kH, false);
    Mesh m = square();
    for (MeshVertex &v : m.vertices) v.textured = 0, v.u = v.v = 0;
    vxtest::Texture sky = vxtest::makeTexture(
        16, 8, false, [](int, int, float rgb[3]) { rgb[0] = 0, rgb[1] = 1, rgb[2] = 0; });
    Draw plain, chrome;
    plain.material = chrome.material = vxtest::material(0.5f, 0.2f, 0.2f);
    chrome.useMap(3, &sky, 0.5f);
    Image a = vxtest::render(m, clear, plain), b = vxtest::render(m, clear, chrome);
    EXPECT_NEAR(b.at(100, 50, 1), a.at(100, 50, 1) + 0.5f * (1 - a.at(100, 50, 1)), 1.5f / 255);
    EXPECT_NEAR(b.at(100, 50, 0), 0.5f * a.at(100, 50, 0), 1.5f / 255);
}

TEST(Maps, EightAndSixteenBitTexturesAgree) {
    Mesh theatre = vxtest::theatreMesh(kW, kH, 12, 12, 0.1f, 3, true);
    auto weave = [](int x, int y, float rgb[3]) {
        // Smooth: where a look-up falls on a hard texel edge, a last-bit difference between the
        // depths may pick either side.
        rgb[0] = 0.5f + 0.4f * std::sin(x * 0.5f), rgb[1] = 0.3f,
        rgb[2] = 0.5f + 0.3f * std::cos(y * 0.4f);
    };
    vxtest::Texture t8 = vxtest::makeTexture(37, 23, false, weave);
    vxtest::Texture t16 = vxtest::makeTexture(37, 23, true, weave);
    for (bool hq : {false, true}) {
        Draw a, b;
        a.highQuality = b.highQuality = hq;
        for (int e = 0; e < 4; ++e) a.useMap(e, &t8, 0.4f), b.useMap(e, &t16, 0.4f);
        a.glass.enabled = b.glass.enabled = 1;
        a.glass.refraction = b.glass.refraction = 2;
        a.glass.opticalCoefficient = b.glass.opticalCoefficient = 1;
        Image x = vxtest::render(theatre, vxtest::gradientBackground(kW, kH, false), a);
        Image y = vxtest::render(theatre, vxtest::gradientBackground(kW, kH, true), b);
        EXPECT_LE(vxtest::maxStepDifference(x, y), 1) << hq;
    }
}

}  // namespace

// Hosts keep one texture buffer and repaint it: the minified levels must follow its content.
TEST(ColourMap, AMinifiedTextureRepaintedInPlaceShowsItsNewContent) {
    for (bool deep : {false, true}) {
        Image clear = vxtest::blank(kW, kH, false);
        auto grey = [](float level) {
            return [level](int, int, float rgb[3]) { rgb[0] = rgb[1] = rgb[2] = level; };
        };
        // Far more texels than the square has pixels: the look-ups take the halved levels.
        vxtest::Texture map = vxtest::makeTexture(1024, 1024, deep, grey(1.0f));
        const vxtest::Texture dark = vxtest::makeTexture(1024, 1024, deep, grey(0.25f));
        Draw d;
        d.highQuality = true;
        d.material = vxtest::material(1, 1, 1, 1, 0, 1);  // fully self-lit: the texel shows
        d.useMap(0, &map, 1.0f);
        Image before = vxtest::render(square(), clear, d);
        EXPECT_NEAR(before.at(100, 50, 0), 1.0f, 1.5f / 255);
        map.bytes = dark.bytes, map.words = dark.words;  // same buffers, new values
        Image after = vxtest::render(square(), clear, d);
        EXPECT_NEAR(after.at(100, 50, 0), 0.25f, 1.5f / 255) << "deep " << deep;
    }
}

// Opaque draws shade along tile rows; see-through ones shade pixel by pixel. Nearly opaque, the
// second must show the first's picture: a texel, normal or surface point taken wrongly by either
// differs by far more than the 1/512 of background that shows through.
TEST(ColourMap, OpaqueDrawsShadeAsNearlyOpaqueOnesDo) {
    // A width that ends in part of a block of four pixels, which takes the pixel-by-pixel way.
    constexpr int w = kW + 3;
    const Mesh sheet = vxtest::sheetMesh(w, kH, 12, 8, 0.08f, 3, true);
    for (bool deep : {false, true})
        for (bool hq : {false, true}) {
            SCOPED_TRACE(testing::Message() << "deep " << deep << " hq " << hq);
            const Image clear = vxtest::blank(w, kH, deep);
            const vxtest::Texture checks =
                vxtest::makeTexture(16, 16, deep, [](int x, int y, float rgb[3]) {
                    const bool odd = (x / 2 + y / 2) % 2;
                    rgb[0] = odd ? 0.9f : 0.1f, rgb[1] = odd ? 0.2f : 0.7f, rgb[2] = 0.5f;
                });
            Draw opaque, nearly;
            opaque.highQuality = nearly.highQuality = hq;
            // A highlight as well, so that its term is checked too.
            opaque.material = vxtest::material(0.6f, 0.5f, 0.4f, 2, 8, 0.2f);
            nearly.material = vxtest::material(0.6f, 0.5f, 0.4f, 2, 8, 0.2f, 1.0f / 512);
            opaque.useMap(0, &checks, 0.8f);
            nearly.useMap(0, &checks, 0.8f);
            const Image a = vxtest::render(sheet, clear, opaque);
            const Image b = vxtest::render(sheet, clear, nearly);
            int worst = 0, compared = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < w; ++x) {
                    // Edges of the sheet: coverage is blended differently by the two ways.
                    if (a.alpha8(x, y) != 255) continue;
                    ++compared;
                    for (int c = 0; c < 3; ++c)
                        worst = std::max(worst, std::abs(int(a.at(x, y, c) * 255 + 0.5f) -
                                                         int(b.at(x, y, c) * 255 + 0.5f)));
                }
            EXPECT_GT(compared, w * kH / 2);
            EXPECT_LE(worst, 2);
        }
}
