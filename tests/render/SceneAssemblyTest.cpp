// The rasteriser's records, byte for byte at their offsets, and the texture entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/SceneAssembly.h"

namespace {
// The expected bytes of a record, written field by field at the documented offsets.
struct Bytes {
    // Starts as zeros, so a byte that a test does not write is expected to be zero in the record
    // too, padding included.
    std::vector<uint8_t> b;
    explicit Bytes(size_t n) : b(n, 0) {}
    void f32(size_t at, float v) { std::memcpy(&b[at], &v, 4); }
    // Copies no terminator: the zero fill supplies it, and also demands zeros in the unwritten
    // rest of the name field.
    void text(size_t at, const char *s) { std::memcpy(&b[at], s, std::strlen(s)); }
    template <typename Record>
    bool matches(const Record &r) const {
        // The size is compared first, so memcmp cannot read past the shorter buffer and a record
        // that changes size fails too.
        return b.size() == sizeof r && std::memcmp(b.data(), &r, sizeof r) == 0;
    }
};

FrameSettings sampleSettings() {
    FrameSettings s{};
    s.diffuse[0] = 0.5f, s.diffuse[1] = 0.25f, s.diffuse[2] = 0.125f;
    s.specular[0] = 1.0f, s.specular[1] = 0.75f, s.specular[2] = 0.0625f;
    s.shininess = 1.5f, s.shineStrength = 2.5f, s.selfIllumination = 0.25f;
    s.transparency = -0.5f;
    s.texturePercent = 1.0f, s.opacityPercent = 0.75f, s.bumpPercent = 0.01f;
    s.reflectionPercent = 0.3f;
    s.glass = 1, s.opticalCoefficient = 1.5f, s.refraction = -5.0f, s.aberration = 20.0f;
    s.lightIntensity = 1.5f;
    s.lightColor[0] = 1.0f, s.lightColor[1] = 0.5f, s.lightColor[2] = 0.0f;
    s.rotateUV = 0.0f, s.rotateWV = 3.141592f / 4;
    return s;
}

// A slot is 264 bytes and slot 0 starts at offset 100: slot 3 starts at 892 and slot 7 at 1948, so
// eight slots end at 2212, the size of the whole record. A slot this is not called for stays
// expected as zeros.
void expectMap(Bytes &e, int slot, const char *name, float amount) {
    const size_t at = 100 + 264 * static_cast<size_t>(slot);
    e.text(at, name);
    e.f32(at + 16, amount);
    e.f32(at + 40, 1.0f);
    e.f32(at + 44, 1.0f);
}

TEST(SceneAssembly, MaterialBytesWithSomeMapsPresent) {
    const FrameSettings s = sampleSettings();
    bool present[LayerCount] = {};
    present[LayerTexture] = true;
    present[LayerBump] = true;
    present[LayerReflection] = true;  // opacity absent: its slot stays empty
    SceneMaterial m;
    // The junk fill makes a byte that fillMaterial leaves unwritten differ from the expected zero.
    std::memset(&m, 0x5C, sizeof m);
    fillMaterial(m, s, present);

    Bytes e(2212);
    e.text(0, "Material#0");
    for (int i = 0; i < 3; ++i) {
        e.f32(32 + 4 * i, s.diffuse[i]);
        e.f32(44 + 4 * i, s.specular[i]);
    }
    e.f32(56, 1.5f);
    e.f32(60, 2.5f);
    e.f32(68, -0.5f);
    e.f32(76, 0.25f);
    expectMap(e, 0, "Texture", 1.0f);
    expectMap(e, 3, "Bump", 0.01f);
    expectMap(e, 7, "Reflect", 0.3f);
    EXPECT_TRUE(e.matches(m));
}

TEST(SceneAssembly, LightAndGlassBytes) {
    FrameSettings s = sampleSettings();
    SceneLight light;
    std::memset(&light, 0x5C, sizeof light);
    fillLight(light, s);
    // The defaults (0 and 45 degrees) put the light at about (1414.2, 0, 1414.2).
    EXPECT_NEAR(light.position[0], 1414.2f, 0.1f);
    EXPECT_EQ(light.position[1], 0.0f);
    EXPECT_NEAR(light.position[2], 1414.2f, 0.1f);
    Bytes e(40);
    e.text(0, "LightOne");
    // Taken from the light itself, so the byte comparison checks only where the position is
    // stored; the expectations above check its value.
    for (int i = 0; i < 3; ++i) e.f32(12 + 4 * i, light.position[i]);
    e.f32(24, 1.0f);
    e.f32(28, 0.5f);
    e.f32(36, 1.5f);
    EXPECT_TRUE(e.matches(light));

    // "Rotate UV" turns the light about z.
    s.rotateUV = 3.141592f / 2;
    fillLight(light, s);
    // Not exactly zero: 3.141592 / 2 falls about 3e-7 short of a right angle, which at this radius
    // leaves x near 0.0005.
    EXPECT_NEAR(light.position[0], 0.0f, 0.01f);
    EXPECT_NEAR(light.position[1], 1414.2f, 0.1f);

    GlassSettings glass;
    std::memset(&glass, 0x5C, sizeof glass);
    fillGlass(glass, s);
    Bytes g(16);
    // The flag is one byte; bytes 1 to 3, before the first float, must come out as zero despite
    // the junk fill.
    g.b[0] = 1;
    g.f32(4, 1.5f);
    g.f32(8, -5.0f);
    g.f32(12, 20.0f);
    EXPECT_TRUE(g.matches(glass));
}

// Layers in check-out order land in the entries of the map table: colour 0, opacity 1, bump 2,
// reflection 3; each keeps its own size and gets a packed blue-green-red-alpha copy.
TEST(SceneAssembly, TextureEntriesFollowTheMapTable) {
    __SetDeep(0);
    const uint8_t pixels[4 * 4] = {200, 1, 2, 3, 200, 4, 5, 6, 200, 7, 8, 9, 200, 10, 11, 12};
    TextureLayer layers[LayerCount] = {};
    // The widths all differ, so the width found in an entry tells which layer landed there.
    const int widths[LayerCount] = {1, 2, 3, 4};  // texture, bump, opacity, reflection
    for (int i = 0; i < LayerCount; ++i) {
        layers[i].width = widths[i];
        layers[i].height = 1;
        layers[i].stride = 16;
        layers[i].data = pixels;
    }
    // Only the pixel pointer is cleared and the width stays 3, so a null pointer alone has to make
    // the entry empty.
    layers[LayerOpacity].data = nullptr;
    SceneRecords scene;
    ASSERT_TRUE(assembleScene(scene, sampleSettings(), layers, true));

    const int expectedWidth[VX_TEX_SLOTS] = {1, 0, 2, 4};
    for (int entry = 0; entry < VX_TEX_SLOTS; ++entry) {
        const SceneTexture &t = scene.textures[entry];
        EXPECT_EQ(t.width, expectedWidth[entry]) << entry;
        if (expectedWidth[entry] == 0) {
            SceneTexture zero;
            std::memset(&zero, 0, sizeof zero);
            EXPECT_EQ(std::memcmp(&t, &zero, sizeof t), 0);
            EXPECT_EQ(scene.textureCopies[entry], nullptr);
            continue;
        }
        EXPECT_EQ(t.present, 1);
        EXPECT_EQ(t.height, 1);
        EXPECT_EQ(t.deep, 1);
        ASSERT_EQ(t.pixels, scene.textureCopies[entry]);
        const auto *p = static_cast<const uint8_t *>(t.pixels);
        // Pointers do not convert to bytes, so the braces choose the range constructor and copy
        // four bytes. The first pixel 200, 1, 2, 3 comes out reversed as 3, 2, 1, 200.
        EXPECT_EQ((std::vector<uint8_t>{p, p + 4}), (std::vector<uint8_t>{3, 2, 1, 200}));
    }
    EXPECT_STREQ(scene.material.maps[VX_MAP_OPACITY].name, "");
    EXPECT_EQ(scene.material.maps[VX_MAP_OPACITY].uScale, 0.0f);
    EXPECT_STREQ(scene.material.maps[VX_MAP_REFLECT].name, "Reflect");
    EXPECT_STREQ(scene.light.name, "LightOne");
    EXPECT_EQ(scene.glass.enabled, 1);
    // Comes last because the entries' pixel pointers refer to the copies it drops.
    releaseSceneTextures(scene);
    EXPECT_EQ(scene.textureCopies[VX_TEX_COLOR], nullptr);
}
}  // namespace
