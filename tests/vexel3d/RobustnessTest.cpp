// No input crashes the rasteriser or makes it write outside the target image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/vexel3d/support/Scenes.h"

namespace {

// Small enough that the 252 pictures of the first test, nine cases by seven modes by two qualities
// by two depths, stay cheap to draw.
constexpr int kW = 64, kH = 48;
// Bytes of known filling next to the picture; one that no longer holds 0xA5 was hit by a write
// outside it.
constexpr size_t kGuard = 256;
const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The name goes into the failure messages and also decides whether the mesh is sorted, so renaming
// "bad indices" changes what the test does. The lambdas must capture nothing, or they would not
// convert to a plain function pointer.
struct Case {
    const char *name;
    void (*spoil)(vxtest::Mesh &);
};

// The entries reach up to vertices[9] and triangles[2] unchecked, so the mesh they are given needs
// at least ten vertices and three triangles.
const Case kCases[] = {
    {"nan", [](vxtest::Mesh &m) { m.vertices[3].x = kNan; }},
    {"inf", [](vxtest::Mesh &m) { m.vertices[5].y = -kInf, m.vertices[6].z = kInf; }},
    {"huge", [](vxtest::Mesh &m) { m.vertices[2].x = 3e38f, m.vertices[9].y = -1e20f; }},
    {"behind the eye", [](vxtest::Mesh &m) { m.vertices[4].z = -1e5f, m.vertices[7].z = -250; }},
    {"at the eye",
     [](vxtest::Mesh &m) {
         // -4 * 64 + 64 / 5.0 = -243.2, one depth for the whole mesh; the case before it puts a
         // vertex at -250, just past that.
         for (auto &v : m.vertices) v.z = -4 * kW + kW / 5.0f;
     }},
    {"bad indices",
     [](vxtest::Mesh &m) {
         // Three ways to be wrong: below zero, far too large, and exactly one past the last
         // vertex, which a check written with > instead of >= would let through.
         m.triangles[0].a = -1, m.triangles[1].b = 1 << 30,
         m.triangles[2].c = int32_t(m.vertices.size());
     }},
    {"degenerate",
     [](vxtest::Mesh &m) {
         // With every x equal, the triangles have no width when seen along z, so their projected
         // area is zero.
         for (auto &v : m.vertices) v.x = 1.0f;
     }},
    {"bad normals",
     [](vxtest::Mesh &m) {
         m.vertices[1].nx = kNan, m.vertices[2].nz = kInf, m.vertices[3].normalCount = 0;
     }},
    {"nan uv", [](vxtest::Mesh &m) { m.vertices[1].textured = 1, m.vertices[1].u = kNan; }},
};

TEST(Robustness, SpoiledMeshesDrawWithinTheTarget) {
    for (const Case &k : kCases)
        for (uint8_t mode : {0, 1, 2, 3, 6, 8, 9})
            for (bool hq : {false, true})
                for (bool deep : {false, true}) {
                    // Built anew in each pass, because spoil edits the mesh in place and damage
                    // would otherwise pile up from case to case.
                    vxtest::Mesh m = vxtest::theatreMesh(kW, kH, 6, 5, 0.2f, 2);
                    k.spoil(m);
                    // 64 * 48 * 4 = 12288 channels, which take 12288 bytes at 8 bits and 24576 at
                    // 16.
                    size_t channels = size_t(kW) * kH * 4, unit = deep ? 2 : 1;
                    // Guard, picture, guard: the picture starts at byte 256, and the last 256
                    // bytes follow it directly.
                    std::vector<uint8_t> memory(channels * unit + 2 * kGuard, 0xA5);
                    std::vector<uint8_t> bg(channels * unit, 0x40);
                    __SetQuality(hq);
                    __SetDrawMode(mode);
                    __SetDeep(deep);
                    // __Sort is given no vertex count, so it can only trust the indices.
                    if (std::string(k.name) != "bad indices")
                        __Sort(int32_t(m.triangles.size()), m.triangles.data(), m.vertices.data());
                    // The material and the light carry NaN and infinity in every case, so the
                    // shading meets bad numbers even where the mesh is only mildly spoiled.
                    SceneMaterial mat = vxtest::material(0.5f, 0.5f, 0.5f, kNan, kInf, -3, kNan);
                    SceneLight light = vxtest::defaultLight();
                    light.position[1] = kNan;
                    __RasterScene(memory.data() + kGuard, bg.data(), kW, kH, kW * 4,
                                  int32_t(m.vertices.size()), int32_t(m.triangles.size()),
                                  m.triangles.data(), m.vertices.data(), kW / 2, kH / 2, 1, &mat,
                                  nullptr, 1, &light, nullptr);
                    // Walks inward from both ends at once; the first changed byte ends the test.
                    for (size_t i = 0; i < kGuard; ++i) {
                        ASSERT_EQ(memory[i], 0xA5) << k.name;
                        ASSERT_EQ(memory[memory.size() - 1 - i], 0xA5) << k.name;
                    }
                }
}

TEST(Robustness, BadSizesAndNullPointersDrawNothingOrStayInside) {
    vxtest::Mesh m = vxtest::theatreMesh(kW, kH, 6, 5, 0.2f, 2);
    // The picture starts at the first byte here, so only the end is guarded.
    std::vector<uint8_t> target(size_t(kW) * kH * 4 + kGuard, 0xA5);
    // The mesh pointers stay valid while the counts are whatever the caller claims. The result is
    // dropped: these calls only have to return and leave the guard alone.
    auto draw = [&](void *t, const void *bg, int w, int h, int row, int vc, int tc) {
        __RasterScene(t, bg, w, h, row, vc, tc, m.triangles.data(), m.vertices.data(), w / 2, h / 2,
                      1, nullptr, nullptr, 1, nullptr, nullptr);
    };
    // The settings outlive a test, and the one above finishes with 16 bits on; this target has
    // room for one byte per channel only.
    __SetDeep(0);
    __SetDrawMode(VX_MODE_PHONG);
    int tc = int32_t(m.triangles.size()), vc = int32_t(m.vertices.size());
    draw(nullptr, nullptr, kW, kH, kW * 4, vc, tc);
    draw(target.data(), nullptr, 0, kH, kW * 4, vc, tc);
    draw(target.data(), nullptr, kW, 0, kW * 4, vc, tc);
    draw(target.data(), nullptr, -5, -5, -20, vc, tc);
    draw(target.data(), nullptr, kW, kH, kW * 4, -1, tc);
    draw(target.data(), nullptr, kW, kH, kW * 4, vc, -7);
    draw(target.data(), nullptr, kW, kH, kW * 4, 3, tc);  // indices beyond the vertices given
    // A frame too large to address is refused before anything is written.
    EXPECT_EQ(__RasterScene(target.data(), nullptr, 40000, 1, 160000, vc, tc, m.triangles.data(),
                            m.vertices.data(), 0, 0, 0, nullptr, nullptr, 0, nullptr, nullptr),
              -1);
    // Rows shorter than the width claims: only what a row holds is drawn.
    draw(target.data(), nullptr, kW * 2, kH, kW * 4, vc, tc);
    // Covers all the draws so far, including the one that claims 128 pixels for rows of 64.
    for (size_t i = size_t(kW) * kH * 4; i < target.size(); ++i) ASSERT_EQ(target[i], 0xA5);
    __RasterScene(target.data(), nullptr, kW, kH, kW * 4, vc, tc, nullptr, nullptr, 0, 0, 0,
                  nullptr, nullptr, 0, nullptr, nullptr);
    __Sort(tc, nullptr, m.vertices.data());
    __Sort(tc, m.triangles.data(), nullptr);
    __Sort(-3, m.triangles.data(), m.vertices.data());
    uint16_t colour[4] = {255, 0, 0, 255};
    // The two calls differ only in the colour, so the -1 comes from the null pointer and not from
    // the mesh or the sizes.
    EXPECT_EQ(__RasterSolid(target.data(), kW, kH, kW * 4, vc, tc, m.triangles.data(),
                            m.vertices.data(), kW / 2, kH / 2, nullptr),
              -1);
    EXPECT_EQ(__RasterSolid(target.data(), kW, kH, kW * 4, vc, tc, m.triangles.data(),
                            m.vertices.data(), kW / 2, kH / 2, colour),
              0);
    for (size_t i = size_t(kW) * kH * 4; i < target.size(); ++i) ASSERT_EQ(target[i], 0xA5);
}

// Each setting goes to a nonzero value and back to zero, so a getter with a fixed answer fails,
// and later tests start from 8 bits.
TEST(Modes, AreKeptUntilSetAgain) {
    __SetDrawMode(9);
    __SetDeep(1);
    EXPECT_EQ(__GetDrawMode(), 9);
    EXPECT_EQ(__GetDeep(), 1);
    __SetDrawMode(0);
    __SetDeep(0);
    EXPECT_EQ(__GetDrawMode(), 0);
    EXPECT_EQ(__GetDeep(), 0);
}

TEST(Solid, LaysOneFlatColourOverTheTarget) {
    vxtest::Mesh square = vxtest::rectangle(-10, -10, 10, 10, kW / 5.0f);
    std::vector<uint8_t> target(size_t(kW) * kH * 4, 7);
    uint16_t colour[4] = {200, 100, 50, 255};
    __SetDeep(0);
    __SetQuality(0);
    __RasterSolid(target.data(), kW, kH, kW * 4, 4, 2, square.triangles.data(),
                  square.vertices.data(), kW / 2, kH / 2, colour);
    // Byte (24 * 64 + 32) * 4 = 6272, the pixel at the origin passed to the draw, on which the 20
    // by 20 square is centred.
    const uint8_t *centre = &target[(size_t(kH / 2) * kW + kW / 2) * 4];
    EXPECT_EQ(centre[0], 200);
    EXPECT_EQ(centre[1], 100);
    EXPECT_EQ(centre[2], 50);
    EXPECT_EQ(centre[3], 255);
    EXPECT_EQ(target[0], 7);  // outside the square: untouched
}

}  // namespace
