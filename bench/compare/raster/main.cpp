// compare_raster: the default theatre curtain at frame 12, 1920 x 1080, per-pixel Phong, one
// point light and a 512 x 512 colour texture, drawn by Vexel3D and by Mesa's llvmpipe without
// antialiasing and with 4 samples, on one thread and on all. Prints "name: value" lines, ratios
// first; writes both pictures of every case as PNG for a person to compare.
//
//   compare_raster [--runs N] [--out DIR] [--untextured]
//
// --untextured drops the colour map from the scene, leaving lighting and coverage to compare.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CaseRun.h"
#include "ChildProcess.h"
#include "CurtainMesh.h"
#include "ImageDiff.h"
#include "MeshFile.h"
#include "PngFile.h"
#include "RasterCase.h"

namespace fs = std::filesystem;
using namespace compare;

namespace {

constexpr int kFrame = 12;

// Vexel3D's worker pool size and llvmpipe's, each read once when the library starts.
constexpr const char *kVexelThreadsVariable = "VEXEL3D_THREADS";
constexpr const char *kLlvmpipeThreadsVariable = "LP_NUM_THREADS";

fs::path pictureFile(const fs::path &folder, const RasterCase &c) {
    return folder / (std::string(c.rendererName()) + "_" + c.label() + ".png");
}

std::optional<CaseResult> measure(const RasterCase &c, const fs::path &meshFile, int runs,
                                  bool textured, const fs::path &folder) {
    const std::string threads = std::to_string(c.threads);
    const fs::path helper = fs::read_symlink("/proc/self/exe").parent_path() /
                            (std::string("raster_case_") + c.rendererName());
    const auto output =
        runAndCapture(helper,
                      {meshFile, std::to_string(c.samples), std::to_string(runs),
                       pictureFile(folder, c), textured ? "1" : "0"},
                      {{kVexelThreadsVariable, threads}, {kLlvmpipeThreadsVariable, threads}});
    if (!output) return std::nullopt;
    std::map<std::string, double> values;
    std::istringstream lines(*output);
    std::string key;
    double value = 0;
    while (lines >> key >> value) values[key] = value;
    if (!values.count("median_ms") || !values.count("peak_kb")) return std::nullopt;
    return CaseResult{values["median_ms"], values["min_ms"], values["first_ms"],
                      long(values["baseline_kb"]), long(values["peak_kb"])};
}

void figure(const std::string &name, double value) {
    std::printf("%s: %.4f\n", name.c_str(), value);
}

}  // namespace

int main(int argc, char **argv) {
    int runs = 9;
    fs::path folder =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "compare-raster";
    bool textured = true;
    for (int a = 1; a < argc; ++a) {
        const std::string option = argv[a];
        if (option == "--untextured")
            textured = false;
        else if (option == "--runs" && a + 1 < argc)
            runs = std::max(1, std::stoi(argv[++a]));
        else if (option == "--out" && a + 1 < argc)
            folder = argv[++a];
    }
    fs::create_directories(folder);
    const fs::path meshFile = folder / "curtain.mesh";
    if (!writeMeshFile(meshFile, buildCurtainMesh(kFrameWidth, kFrameHeight, kFrame))) {
        std::cerr << "compare_raster: cannot write " << meshFile << '\n';
        return 1;
    }

    const int allThreads = int(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<RasterCase> cases;
    for (int samples : {1, 4})
        for (int threads : {1, allThreads})
            for (Renderer r : {Renderer::Vexel, Renderer::Llvmpipe})
                cases.push_back({r, samples, threads});

    std::map<std::string, CaseResult> results;
    for (const RasterCase &c : cases) {
        std::cerr << "compare_raster: " << c.rendererName() << ' ' << c.label() << '\n';
        const auto result = measure(c, meshFile, runs, textured, folder);
        if (!result) {
            std::cerr << "compare_raster: the case " << c.rendererName() << ' ' << c.label()
                      << " failed\n";
            return 1;
        }
        results[std::string(c.rendererName()) + c.label()] = *result;
    }

    for (const RasterCase &c : cases)
        if (c.renderer == Renderer::Vexel)
            figure(
                "raster_ratio_llvmpipe_over_vexel_" + c.label(),
                results["llvmpipe" + c.label()].medianMs / results["vexel" + c.label()].medianMs);
    for (const RasterCase &c : cases) {
        const CaseResult &r = results[std::string(c.rendererName()) + c.label()];
        const std::string name = std::string("raster_") + c.rendererName() + "_";
        figure(name + "ms_" + c.label(), r.medianMs);
        figure(name + "first_frame_ms_" + c.label(), r.firstMs);
        figure(name + "peak_mib_" + c.label(), r.peakKb / 1024.0);
        figure(name + "added_mib_" + c.label(), (r.peakKb - r.baselineKb) / 1024.0);
    }
    // The yardstick for the memory figures: one frame of 8-bit RGBA (a 32-bit depth buffer is
    // the same size; four samples take four times either).
    figure("raster_frame_rgba8_mib", kFrameWidth * kFrameHeight * 4 / 1048576.0);

    int status = 0;
    for (int samples : {1, 4}) {
        const RasterCase ours{Renderer::Vexel, samples, allThreads};
        const RasterCase theirs{Renderer::Llvmpipe, samples, allThreads};
        const auto a = readPng(pictureFile(folder, ours));
        const auto b = readPng(pictureFile(folder, theirs));
        if (!a || !b || a->width != b->width || a->height != b->height) {
            std::cerr << "compare_raster: cannot read back the pictures of " << ours.label()
                      << '\n';
            return 1;
        }
        const std::string suffix = "_" + std::to_string(samples) + "x";
        const ImageDifference d = compareImages(*a, *b);
        const char *channels[] = {"red", "green", "blue", "alpha"};
        for (int ch = 0; ch < 4; ++ch)
            figure("raster_mean_abs_diff_" + std::string(channels[ch]) + suffix,
                   d.meanAbsolute[ch]);
        figure("raster_differing_pixels_share" + suffix, d.differingShare);
        figure("raster_vexel_coverage" + suffix, coverage(*a));
        figure("raster_llvmpipe_coverage" + suffix, coverage(*b));
        // A renderer that drew nothing would make every other figure meaningless.
        if (coverage(*a) < 0.5 || coverage(*b) < 0.5) status = 1;
    }
    std::cerr << "compare_raster: pictures in " << folder << '\n';
    return status;
}
