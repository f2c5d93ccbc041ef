// compare_shadow_cost: what the cloth's shadow on itself costs in high quality. The theatre
// curtain at 1920 x 1080 on all threads, as the plug-ins draw it, in the per-pixel modes ("Phong",
// "Patches", "Bezier"), with a colour map, and with folds deep enough to shadow each other; each
// drawn with the shadow and without it. Prints "name: value" lines, ratios first:
//
//   raster_hq_shadow_cost_ratio: the largest of the cases' ratios (with / without the shadow)
//   raster_hq_shadow_cost_ratio_CASE, raster_hq_CASE_shadow_ms, raster_hq_CASE_no_shadow_ms
//
//   compare_shadow_cost [--runs N] [--rounds N]
//
// Each round draws every case with and then without the shadow, so that a spell of load from
// elsewhere on the machine falls on both alike; a time is the median over the rounds of the
// median over the runs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Renderer.h"
#include "tests/vexel3d/support/Scenes.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

struct Case {
    const char *name;
    uint8_t mode;
    vxtest::Mesh mesh;
    SceneMaterial material;
    const vxtest::Texture *colourMap = nullptr;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Milliseconds of one frame of `c`, the median of `runs`.
double frameMs(const Case &c, const vxtest::Image &background, vxtest::Image &out, int runs) {
    vxtest::Mesh mesh = c.mesh;
    SceneTexture textures[4];
    std::memset(textures, 0, sizeof textures);
    if (c.colourMap) {
        textures[VX_TEX_COLOR].present = 1;
        textures[VX_TEX_COLOR].width = c.colourMap->width;
        textures[VX_TEX_COLOR].height = c.colourMap->height;
        textures[VX_TEX_COLOR].pixels = c.colourMap->bytes.data();
    }
    SceneLight light = vxtest::defaultLight();
    GlassSettings glass;
    std::memset(&glass, 0, sizeof glass);
    __SetQuality(1);
    __SetDrawMode(c.mode);
    __SetDeep(0);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        __Sort(int32_t(mesh.triangles.size()), mesh.triangles.data(), mesh.vertices.data());
        __RasterScene(out.bytes.data(), background.bytes.data(), kWidth, kHeight, kWidth * 4,
                      int32_t(mesh.vertices.size()), int32_t(mesh.triangles.size()),
                      mesh.triangles.data(), mesh.vertices.data(), kWidth / 2, kHeight / 2, 1,
                      &c.material, textures, 1, &light, &glass);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    return median(times);
}

double loadAverage() {
    std::ifstream file("/proc/loadavg");
    double oneMinute = 0;
    file >> oneMinute;
    return oneMinute;
}

}  // namespace

int main(int argc, char **argv) {
    int runs = 9, rounds = 5;
    for (int a = 1; a + 1 < argc; ++a) {
        const std::string option = argv[a];
        if (option == "--runs") runs = std::max(1, std::atoi(argv[++a]));
        if (option == "--rounds") rounds = std::max(1, std::atoi(argv[++a]));
    }
    const SceneMaterial velvet = vxtest::material(0.62f, 0.06f, 0.09f, 1.5f, 6.0f, 0.2f);
    SceneMaterial mapped = vxtest::material(0.5f, 0.5f, 0.5f, 1.5f, 0.0f, 0.25f);
    std::strcpy(mapped.maps[VX_MAP_TEXTURE].name, "Texture");
    mapped.maps[VX_MAP_TEXTURE].amount = 1;
    mapped.maps[VX_MAP_TEXTURE].uScale = mapped.maps[VX_MAP_TEXTURE].vScale = 1;
    // Diagonal stripes of two reds, 512 x 512 texels.
    const vxtest::Texture stripes =
        vxtest::makeTexture(512, 512, false, [](int x, int y, float rgb[3]) {
            const float a = ((x + y) / 8) % 2 ? 1.0f : 0.6f;
            rgb[0] = 0.7f * a, rgb[1] = 0.05f * a, rgb[2] = 0.08f * a;
        });
    const vxtest::Mesh theatre = vxtest::theatreMesh(kWidth, kHeight);
    std::vector<Case> cases;
    cases.push_back({"phong", VX_MODE_PHONG, theatre, velvet});
    cases.push_back({"patches", VX_MODE_PATCHES, theatre, velvet});
    cases.push_back({"bezier", VX_MODE_BEZIER, theatre, velvet});
    cases.push_back({"textured", VX_MODE_PHONG,
                     vxtest::theatreMesh(kWidth, kHeight, 40, 40, 0.06f, 5, true), mapped,
                     &stripes});
    cases.push_back({"deep_folds", VX_MODE_PHONG,
                     vxtest::theatreMesh(kWidth, kHeight, 40, 40, 0.3f, 5), velvet});

    const double loadBefore = loadAverage();
    const vxtest::Image background = vxtest::gradientBackground(kWidth, kHeight, false);
    vxtest::Image out = vxtest::blank(kWidth, kHeight, false);
    std::vector<std::vector<double>> with(cases.size()), without(cases.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t k = 0; k < cases.size(); ++k) {
            std::fprintf(stderr, "compare_shadow_cost: round %d, %s\n", round + 1, cases[k].name);
            vexel3d::setShadowsEnabled(true);
            with[k].push_back(frameMs(cases[k], background, out, runs));
            vexel3d::setShadowsEnabled(false);
            without[k].push_back(frameMs(cases[k], background, out, runs));
        }
    vexel3d::setShadowsEnabled(true);

    double worst = 0;
    std::vector<double> ratios;
    for (size_t k = 0; k < cases.size(); ++k) {
        ratios.push_back(median(with[k]) / median(without[k]));
        worst = std::max(worst, ratios.back());
    }
    std::printf("raster_hq_shadow_cost_ratio: %.3f\n", worst);
    for (size_t k = 0; k < cases.size(); ++k)
        std::printf("raster_hq_shadow_cost_ratio_%s: %.3f\n", cases[k].name, ratios[k]);
    for (size_t k = 0; k < cases.size(); ++k) {
        std::printf("raster_hq_%s_shadow_ms: %.3f\n", cases[k].name, median(with[k]));
        std::printf("raster_hq_%s_no_shadow_ms: %.3f\n", cases[k].name, median(without[k]));
    }
    std::printf("shadow_cost_load_average_before: %.2f\n", loadBefore);
    std::printf("shadow_cost_load_average_after: %.2f\n", loadAverage());
    return 0;
}
