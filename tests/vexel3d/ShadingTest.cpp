// The colour the rasteriser gives a surface: the lighting formula of the public header, the same
// picture in 8 and 16 bits, see-through materials, and small golden pictures of the modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/vexel3d/support/Scenes.h"

namespace {

using namespace vxtest;

struct V {
    double x, y, z;
};
V sub(V a, V b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(V a, V b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V unit(V a) {
    double l = std::sqrt(dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// The header's formula, written out independently, for the point p with normal n toward the viewer.
double expectedChannel(const SceneMaterial &m, const SceneLight &l, int c, V p, V n) {
    V light{l.position[0], l.position[1], -l.position[2]};
    V L = unit(sub(light, p)), E{0, 0, -1};  // the parallel view: the viewer along -z everywhere
    double nl = std::max(0.0, dot(n, L));
    double s = m.selfIllumination, li = l.color[c] * l.intensity;
    double col = m.ambient[c] + m.diffuse[c] * (s + (1 - s) * li * nl);
    V r{2 * nl * n.x - L.x, 2 * nl * n.y - L.y, 2 * nl * n.z - L.z};
    double rv = std::max(0.0, dot(r, E));
    if (nl > 0) col += m.specular[c] * li * m.shineStrength / 10 * std::pow(rv, m.shininess * 10);
    return std::clamp(col, 0.0, 1.0);
}

TEST(Lighting, CentreOfASquareFollowsTheFormula) {
    Image clear = vxtest::blank(kW, kH, false);
    Mesh square = vxtest::rectangle(-60, -40, 60, 40, kPlane);
    struct Case {
        SceneMaterial material;
        float lightX, lightY, lightZ, intensity;
    } cases[] = {
        {vxtest::material(0.6f, 0.3f, 0.2f, 1.5f, 0, 0.25f), 1414.2f, 0, 1414.2f, 1},
        {vxtest::material(0.2f, 0.8f, 0.4f, 2.0f, 8, 0.0f), 0, 300, 2000, 0.8f},  // highlight
        {vxtest::material(0.5f, 0.5f, 0.9f, 1.0f, 3, 0.5f), -800, -400, 900, 1.2f},
        {vxtest::material(0.9f, 0.9f, 0.9f, 1.0f, 0, 0.0f), 0, 0, -2000, 1},  // light behind
    };
    for (const Case &k : cases) {
        Draw d;
        d.material = k.material;
        d.material.ambient[0] = 0.05f;
        d.light.position[0] = k.lightX, d.light.position[1] = k.lightY;
        d.light.position[2] = k.lightZ, d.light.intensity = k.intensity;
        d.light.color[1] = 0.9f;
        for (uint8_t mode : {VX_MODE_PHONG, VX_MODE_FLAT, VX_MODE_ROUGH}) {
            // A highlight changes across the square: only per-pixel shading meets it exactly.
            if (mode != VX_MODE_PHONG && k.material.shineStrength > 0) continue;
            d.mode = mode;
            Image out = vxtest::render(square, clear, d);
            // Pixel (100, 50) has its centre at (0.5, 0.5) from the frame centre. Flat shades the
            // triangle's centroid and Rough interpolates the corners, so they get a looser bound.
            V p{0.5, 0.5, kPlane};
            double tolerance = mode == VX_MODE_PHONG ? 1.0 / 255 : 12.0 / 255;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(out.at(100, 50, c),
                            expectedChannel(d.material, d.light, c, p, {0, 0, -1}), tolerance)
                    << "mode " << int(mode) << " channel " << c << " light " << k.lightX;
            EXPECT_EQ(out.alpha8(100, 50), 255);
        }
    }
}

// A sheet folded back on itself toward the viewer: the returning part shows its back, and the
// smoothing of the normals has carried the front part's normal over the fold into the returning
// part's first two columns, where it disagrees with the side that is seen.
TEST(Lighting, NormalsSmoothedOverAFoldLightTheSideThatIsSeen) {
    constexpr int kColumns = 9, kRows = 3, kFold = 4;
    const float returning[3] = {0.47f, 0, -0.88f};  // the returning part's own, toward the viewer
    Mesh fold;
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kColumns; ++j) {
            MeshVertex v{};
            const bool back = j > kFold;
            v.x = back ? -15.0f * float(j - kFold) : -80.0f + 20.0f * float(j);
            v.y = 30.0f - 30.0f * float(i);
            v.z = kPlane - (back ? 8.0f * float(j - kFold) : 0.0f);
            v.normalCount = 1;
            v.nz = 1;  // the front part's, into the picture
            if (j > kFold + 1) v.nx = returning[0], v.ny = returning[1], v.nz = returning[2];
            fold.vertices.push_back(v);
        }
    for (int i = 0; i + 1 < kRows; ++i)
        for (int j = 0; j + 1 < kColumns; ++j) {
            const int n = i * kColumns + j;
            fold.triangles.push_back({n, n + kColumns, n + 1, 0, 0});
            fold.triangles.push_back({n + 1, n + kColumns, n + 1 + kColumns, 0, 0});
        }
    for (uint8_t mode : {VX_MODE_PHONG, VX_MODE_PATCHES})
        for (bool hq : {false, true}) {
            Draw d;
            d.mode = mode, d.highQuality = hq;
            d.material = vxtest::material(0.8f, 0.8f, 0.8f, 1.5f, 0, 0.1f);
            Image out = vxtest::render(fold, blank(kW, kH, false), d);
            // Every triangle of the returning part, at its centroid: lit alike, the plane it is.
            float darkest = 1, brightest = 0;
            for (size_t k = 0; k < fold.triangles.size(); ++k) {
                const MeshTriangle &t = fold.triangles[k];
                if (int(k / 2) % (kColumns - 1) < kFold) continue;
                const MeshVertex *c[3] = {&fold.vertices[size_t(t.a)], &fold.vertices[size_t(t.b)],
                                          &fold.vertices[size_t(t.c)]};
                const int x = int(kW / 2 + (c[0]->x + c[1]->x + c[2]->x) / 3);
                const int y = int(kH / 2 + (c[0]->y + c[1]->y + c[2]->y) / 3);
                const float green = out.at(x, y, 1);
                darkest = std::min(darkest, green), brightest = std::max(brightest, green);
            }
            EXPECT_GT(brightest, 0.5f);
            EXPECT_GT(darkest, 0.85f * brightest) << "mode " << int(mode) << " hq " << hq;
        }
}

// High quality casts the cloth's shadow on itself from the scene's light; low quality does not.
Draw shadowDraw(bool hq, float lightX) {
    Draw d;
    d.highQuality = hq;
    d.material = vxtest::material(0.8f, 0.8f, 0.8f, 1.5f, 0, 0.1f);
    d.light.position[0] = lightX;
    return d;
}

TEST(Shadows, TheNearerSheetShadowsTheDeeperOneRightUpToTheSeam) {
    // Lit from the front left, the left sheet's edge at the seam throws its shadow about 19
    // pixels wide onto the right sheet, a tenth of the width behind it.
    const Mesh theatre = vxtest::theatreMesh(kW, kH, 16, 16, 0, 0);
    const Image clear = blank(kW, kH, false);
    const Image high = vxtest::render(theatre, clear, shadowDraw(true, -1414.2f));
    const Image low = vxtest::render(theatre, clear, shadowDraw(false, -1414.2f));
    const int seam = kW / 2;
    for (int y = 20; y < kH - 20; ++y) {
        const float lit = low.at(seam + 8, y, 1);
        EXPECT_NEAR(high.at(seam + 40, y, 1), low.at(seam + 40, y, 1), 2.0f / 255) << y;
        // Right from the seam on, no light comes through between the sheets.
        for (int x = seam; x <= seam + 12; ++x)
            ASSERT_LT(high.at(x, y, 1), 0.35f * lit) << x << "," << y;
    }
}

TEST(Shadows, ALitSurfaceDoesNotShadowItself) {
    // The waved curtain, lit from the front right: nothing stands between it and the light, so
    // high quality shades its inside as low quality does (no acne).
    const Mesh theatre = vxtest::theatreMesh(kW, kH, 40, 40, 0.06f, 5);
    const Image clear = blank(kW, kH, false);
    for (float lightX : {1414.2f, 400.0f}) {
        const Image high = vxtest::render(theatre, clear, shadowDraw(true, lightX));
        const Image low = vxtest::render(theatre, clear, shadowDraw(false, lightX));
        int worst = 0, off = 0;
        for (int y = 2; y < kH - 2; ++y)
            for (int x = 2; x < kW - 2; ++x) {
                if (std::abs(x - kW / 2) < 3) continue;  // the seam's antialiased edge
                const int d = std::abs(int(high.at(x, y, 1) * 255 + 0.5f) -
                                       int(low.at(x, y, 1) * 255 + 0.5f));
                worst = std::max(worst, d);
                off += d > 2;
            }
        EXPECT_LE(worst, 8) << lightX;
        EXPECT_LE(off, kW * kH / 200) << lightX;
    }
}

TEST(Shadows, AFoldInFrontOfTheLightDarkensWhatLiesBehindIt) {
    // A narrow strip standing well in front of a sheet, between it and the light.
    Mesh scene = vxtest::rectangle(-90, -45, 90, 45, kPlane);
    vxtest::append(scene, vxtest::rectangle(-10, -40, 10, 40, kPlane - 60));
    const Image clear = blank(kW, kH, false);
    const Image high = vxtest::render(scene, clear, shadowDraw(true, 1414.2f));
    const Image low = vxtest::render(scene, clear, shadowDraw(false, 1414.2f));
    // The light stands at 45 degrees to the right: the shadow falls about 60 pixels to the left.
    const int y = kH / 2, shadow = kW / 2 - 60, open = kW / 2 + 40;
    EXPECT_LT(high.at(shadow, y, 1), 0.35f * low.at(shadow, y, 1));
    EXPECT_NEAR(high.at(open, y, 1), low.at(open, y, 1), 2.0f / 255);
}

TEST(Lighting, SeeThroughMaterialMixesWithTheBackground) {
    Image bg = vxtest::gradientBackground(kW, kH, false);
    Mesh square = vxtest::rectangle(-60, -40, 60, 40, kPlane);
    Draw opaque, half;
    half.material.transparency = -0.5f;  // the plug-ins store minus the setting
    Image a = vxtest::render(square, bg, opaque), b = vxtest::render(square, bg, half);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(b.at(100, 50, c), 0.5f * (a.at(100, 50, c) + bg.at(100, 50, c)), 1.5 / 255);
}

TEST(Depths, EightAndSixteenBitsAgreeWithinOneStep) {
    Mesh theatre = vxtest::theatreMesh(kW, kH, 12, 12, 0.1f, 3);
    Image bg8 = vxtest::gradientBackground(kW, kH, false);
    Image bg16 = vxtest::gradientBackground(kW, kH, true);
    for (uint8_t mode : {0, 1, 2, 3, 6, 8, 9})
        for (bool hq : {false, true})
            for (float transparency : {0.0f, -0.4f}) {
                Draw d;
                d.mode = mode, d.highQuality = hq;
                d.material = vxtest::material(0.7f, 0.2f, 0.1f, 1.5f, 5, 0.2f, transparency);
                Image a = vxtest::render(theatre, bg8, d), b = vxtest::render(theatre, bg16, d);
                EXPECT_LE(vxtest::maxStepDifference(a, b), 1)
                    << "mode " << int(mode) << " hq " << hq;
            }
}

// Golden pictures: tests/vexel3d/golden/NAME.rgba, raw 8-bit red, green, blue, alpha. Set
// VEXEL3D_UPDATE_GOLDEN=1 to write them anew after a deliberate change of the look.
class Golden : public ::testing::TestWithParam<std::tuple<uint8_t, bool, const char *>> {};

TEST_P(Golden, MatchesTheStoredPicture) {
    auto [mode, hq, name] = GetParam();
    const int w = 160, h = 90;
    Draw d;
    d.mode = mode, d.highQuality = hq;
    d.material = vxtest::material(0.62f, 0.06f, 0.09f, 1.5f, 6.0f, 0.2f);
    Image out = vxtest::render(vxtest::theatreMesh(w, h, 16, 16, 0.08f, 3),
                               vxtest::gradientBackground(w, h, false), d);
    std::string path = std::string(VEXEL3D_GOLDEN_DIR) + "/" + name + ".rgba";
    if (std::getenv("VEXEL3D_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(out.bytes.data()),
                   std::streamsize(out.bytes.size()));
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::vector<uint8_t> golden((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    ASSERT_EQ(golden.size(), out.bytes.size());
    // The mesh's sines differ in their last bits between C libraries: a small tolerance.
    int off = 0, worst = 0;
    for (size_t i = 0; i < golden.size(); ++i) {
        int diff = std::abs(int(golden[i]) - int(out.bytes[i]));
        worst = std::max(worst, diff);
        off += diff > 2 ? 1 : 0;
    }
    EXPECT_LE(off, int(golden.size() / 500)) << "worst difference " << worst;
}

INSTANTIATE_TEST_SUITE_P(Modes, Golden,
                         ::testing::Values(std::make_tuple(uint8_t(0), false, "rough"),
                                           std::make_tuple(uint8_t(1), true, "line-hq"),
                                           std::make_tuple(uint8_t(2), true, "wire-hq"),
                                           std::make_tuple(uint8_t(3), true, "flat-hq"),
                                           std::make_tuple(uint8_t(6), true, "phong-hq"),
                                           std::make_tuple(uint8_t(6), false, "phong-lq")));

}  // namespace
