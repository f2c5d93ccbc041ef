// One frame of the default theatre scene (two 40 x 40 sheets, gently waved, 6,084 triangles) at
// 1920 x 1080, as a plug-in draws it: sort, then __RasterScene into a packed target.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "Renderer.h"
#include "tests/vexel3d/support/Scenes.h"

namespace {

struct Fixture {
    vxtest::Mesh mesh = vxtest::theatreMesh(1920, 1080);
    // Folds deep enough that, lit from the front right, each throws its shadow on the next.
    vxtest::Mesh deepFolds = vxtest::theatreMesh(1920, 1080, 40, 40, 0.3f, 5);
    vxtest::Mesh texturedMesh = vxtest::theatreMesh(1920, 1080, 40, 40, 0.06f, 5, true);
    // A woven colour map of 512 x 512 texels, as a velvet curtain carries.
    vxtest::Texture weave = vxtest::makeTexture(512, 512, false, [](int x, int y, float rgb[3]) {
        const float a =
            0.5f + 0.5f * std::cos(0.39f * float(x + y)) * std::cos(0.39f * float(x - y));
        rgb[0] = 0.47f + 0.27f * a, rgb[1] = 0.02f + 0.04f * a, rgb[2] = 0.05f + 0.05f * a;
    });
    vxtest::Image background8 = vxtest::gradientBackground(1920, 1080, false);
    vxtest::Image background16 = vxtest::gradientBackground(1920, 1080, true);
};

const Fixture &fixture() {
    static Fixture f;
    return f;
}

// Arguments: draw mode, high quality, 16 bits, threads (0: all).
void BM_Theatre(benchmark::State &state) {
    const Fixture &f = fixture();
    uint8_t mode = uint8_t(state.range(0));
    bool hq = state.range(1) != 0, deep = state.range(2) != 0;
    vexel3d::setThreadLimit(int(state.range(3)));
    const vxtest::Image &bg = deep ? f.background16 : f.background8;
    vxtest::Image out = vxtest::blank(1920, 1080, deep);
    vxtest::Mesh mesh = f.mesh;
    SceneMaterial material = vxtest::material(0.62f, 0.06f, 0.09f, 1.5f, 6.0f, 0.2f);
    SceneLight light = vxtest::defaultLight();
    SceneTexture textures[4];
    std::memset(textures, 0, sizeof textures);
    GlassSettings glass;
    std::memset(&glass, 0, sizeof glass);
    __SetQuality(hq);
    __SetDrawMode(mode);
    __SetDeep(deep);
    void *target = deep ? static_cast<void *>(out.words.data()) : out.bytes.data();
    const void *back = deep ? static_cast<const void *>(bg.words.data()) : bg.bytes.data();
    for (auto _ : state) {
        if (__GetDrawMode() != 0)
            __Sort(int32_t(mesh.triangles.size()), mesh.triangles.data(), mesh.vertices.data());
        __RasterScene(target, back, 1920, 1080, 1920 * 4, int32_t(mesh.vertices.size()),
                      int32_t(mesh.triangles.size()), mesh.triangles.data(), mesh.vertices.data(),
                      960, 540, 1, &material, textures, 1, &light, &glass);
        benchmark::ClobberMemory();
    }
    vexel3d::setThreadLimit(0);
}

// Frames of `mesh` in "Phong" over the fixture's background until the state says stop.
// Arguments: high quality, threads (0: all).
void drawPhong(benchmark::State &state, vxtest::Mesh mesh, const SceneMaterial &material,
               const SceneTexture textures[4]) {
    const Fixture &f = fixture();
    vexel3d::setThreadLimit(int(state.range(1)));
    vxtest::Image out = vxtest::blank(1920, 1080, false);
    SceneLight light = vxtest::defaultLight();
    GlassSettings glass;
    std::memset(&glass, 0, sizeof glass);
    __SetQuality(state.range(0) != 0);
    __SetDrawMode(VX_MODE_PHONG);
    __SetDeep(0);
    for (auto _ : state) {
        __Sort(int32_t(mesh.triangles.size()), mesh.triangles.data(), mesh.vertices.data());
        __RasterScene(out.bytes.data(), f.background8.bytes.data(), 1920, 1080, 1920 * 4,
                      int32_t(mesh.vertices.size()), int32_t(mesh.triangles.size()),
                      mesh.triangles.data(), mesh.vertices.data(), 960, 540, 1, &material, textures,
                      1, &light, &glass);
        benchmark::ClobberMemory();
    }
    vexel3d::setThreadLimit(0);
}

// The "Phong" curtain with its colour map.
void BM_TheatreTextured(benchmark::State &state) {
    const Fixture &f = fixture();
    SceneMaterial material = vxtest::material(0.5f, 0.5f, 0.5f, 1.5f, 0.0f, 0.25f);
    std::strcpy(material.maps[VX_MAP_TEXTURE].name, "Texture");
    material.maps[VX_MAP_TEXTURE].amount = 1;
    material.maps[VX_MAP_TEXTURE].uScale = material.maps[VX_MAP_TEXTURE].vScale = 1;
    SceneTexture textures[4];
    std::memset(textures, 0, sizeof textures);
    textures[VX_TEX_COLOR].present = 1;
    textures[VX_TEX_COLOR].width = textures[VX_TEX_COLOR].height = 512;
    textures[VX_TEX_COLOR].pixels = f.weave.bytes.data();
    drawPhong(state, f.texturedMesh, material, textures);
}

// The "Phong" curtain with deep folds: in high quality much of it lies in its own shadow.
void BM_TheatreDeepFolds(benchmark::State &state) {
    SceneTexture textures[4];
    std::memset(textures, 0, sizeof textures);
    drawPhong(state, fixture().deepFolds, vxtest::material(0.62f, 0.06f, 0.09f, 1.5f, 6.0f, 0.2f),
              textures);
}

// The largest mesh: two 1000 x 1000 sheets, four million triangles of about half a pixel each.
void BM_TheatreLargest(benchmark::State &state) {
    static const vxtest::Mesh mesh = vxtest::theatreMesh(1920, 1080, 1000, 1000);
    SceneTexture textures[4];
    std::memset(textures, 0, sizeof textures);
    drawPhong(state, mesh, vxtest::material(0.62f, 0.06f, 0.09f, 1.5f, 6.0f, 0.2f), textures);
}

void allCases(benchmark::internal::Benchmark *b) {
    b->ArgNames({"mode", "hq", "deep", "threads"});
    for (int mode : {0, 1, 2, 3, 6, 8, 9})
        for (int hq : {0, 1})
            for (int deep : {0, 1})
                for (int threads : {1, 0}) b->Args({mode, hq, deep, threads});
}

}  // namespace

BENCHMARK(BM_Theatre)->Apply(allCases)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TheatreTextured)
    ->ArgNames({"hq", "threads"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_TheatreDeepFolds)
    ->ArgNames({"hq", "threads"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_TheatreLargest)
    ->ArgNames({"hq", "threads"})
    ->ArgsProduct({{0, 1}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
