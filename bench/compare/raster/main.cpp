// compare_raster: the default theatre curtain at frame 12, 1920 x 1080, per-pixel Phong, one
// point light and a 512 x 512 colour texture, drawn by Vexel3D and by Mesa's llvmpipe without
// antialiasing and with 4 samples, on one thread and on all. Prints "name: value" lines, ratios
// first; writes both pictures of every case as PNG for a person to compare.
//
//   compare_raster [--runs N] [--rounds N] [--out DIR] [--untextured]
//
// Every case runs once per round, the rounds one after another, so that a spell of load from
// elsewhere on the machine falls on both renderers alike; a case's time is the median over its
// rounds of the median over its runs. --untextured drops the colour map from both renderers.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
#include "Median.h"
#include "MeshFile.h"
#include "PngFile.h"
#include "RasterCase.h"

namespace fs = std::filesystem;
using namespace compare;

namespace {

constexpr int kFrame = 12;
// Vexel3D's worker pool size (read by its case program) and llvmpipe's.
constexpr const char *kVexelThreadsVariable = "VEXEL3D_THREADS";
constexpr const char *kLlvmpipeThreadsVariable = "LP_NUM_THREADS";

struct Options {
    int runs = 9;
    int rounds = 3;
    bool textured = true;
    fs::path folder =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "compare-raster";
};

Options parseOptions(int argc, char **argv) {
    Options o;
    for (int a = 1; a < argc; ++a) {
        const std::string option = argv[a];
        if (option == "--untextured")
            o.textured = false;
        else if (option == "--runs" && a + 1 < argc)
            o.runs = std::max(1, std::stoi(argv[++a]));
        else if (option == "--rounds" && a + 1 < argc)
            o.rounds = std::max(1, std::stoi(argv[++a]));
        else if (option == "--out" && a + 1 < argc)
            o.folder = argv[++a];
    }
    return o;
}

std::string key(const RasterCase &c) {
    return std::string(c.rendererName()) + "_" + c.label();
}

fs::path pictureFile(const fs::path &folder, const RasterCase &c) {
    return folder / (key(c) + ".png");
}

std::optional<CaseResult> measure(const RasterCase &c, const fs::path &meshFile, const Options &o) {
    const std::string threads = std::to_string(c.threads);
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() /
                             (std::string("raster_case_") + c.rendererName());
    const auto output =
        runAndCapture(program,
                      {meshFile, std::to_string(c.samples), std::to_string(o.runs),
                       pictureFile(o.folder, c), o.textured ? "1" : "0"},
                      {{kVexelThreadsVariable, threads}, {kLlvmpipeThreadsVariable, threads}});
    if (!output) return std::nullopt;
    std::map<std::string, double> values;
    std::istringstream lines(*output);
    std::string name;
    double value = 0;
    while (lines >> name >> value) values[name] = value;
    if (!values.count("median_ms") || !values.count("peak_kb")) return std::nullopt;
    return CaseResult{values["median_ms"], values["min_ms"], values["first_ms"],
                      long(values["baseline_kb"]), long(values["peak_kb"])};
}

// One case over all its rounds: median times, the largest memory.
CaseResult combine(const std::vector<CaseResult> &rounds) {
    std::vector<double> medians, minimums, firsts;
    CaseResult r;
    for (const CaseResult &x : rounds) {
        medians.push_back(x.medianMs);
        minimums.push_back(x.minMs);
        firsts.push_back(x.firstMs);
        r.baselineKb = std::max(r.baselineKb, x.baselineKb);
        r.peakKb = std::max(r.peakKb, x.peakKb);
    }
    r.medianMs = median(medians);
    r.minMs = *std::min_element(minimums.begin(), minimums.end());
    r.firstMs = median(firsts);
    return r;
}

void figure(const std::string &name, double value) {
    std::printf("%s: %.4f\n", name.c_str(), value);
}

double loadAverage() {
    std::ifstream file("/proc/loadavg");
    double oneMinute = 0;
    file >> oneMinute;
    return oneMinute;
}

// Prints the differences of the two renderers' pictures; false when either drew nothing.
bool comparePictures(const Options &o, int samples, int threads) {
    const RasterCase ours{Renderer::Vexel, samples, threads};
    const RasterCase theirs{Renderer::Llvmpipe, samples, threads};
    const auto a = readPng(pictureFile(o.folder, ours));
    const auto b = readPng(pictureFile(o.folder, theirs));
    if (!a || !b || a->width != b->width || a->height != b->height) {
        std::cerr << "compare_raster: cannot read back the pictures of " << ours.label() << '\n';
        return false;
    }
    const std::string suffix = "_" + std::to_string(samples) + "x";
    const ImageDifference d = compareImages(*a, *b);
    const char *channels[] = {"red", "green", "blue", "alpha"};
    for (int ch = 0; ch < 4; ++ch)
        figure("raster_mean_abs_diff_" + std::string(channels[ch]) + suffix, d.meanAbsolute[ch]);
    figure("raster_differing_pixels_share" + suffix, d.differingShare);
    figure("raster_vexel_coverage" + suffix, coverage(*a));
    figure("raster_llvmpipe_coverage" + suffix, coverage(*b));
    writePng(o.folder / ("difference" + suffix + "_times8.png"), differencePicture(*a, *b, 8));
    return coverage(*a) > 0.5 && coverage(*b) > 0.5;
}

}  // namespace

int main(int argc, char **argv) {
    const Options o = parseOptions(argc, argv);
    fs::create_directories(o.folder);
    const fs::path meshFile = o.folder / "curtain.mesh";
    if (!writeMeshFile(meshFile, buildCurtainMesh(kFrameWidth, kFrameHeight, kFrame))) {
        std::cerr << "compare_raster: cannot write " << meshFile << '\n';
        return 1;
    }
    const double loadBefore = loadAverage();

    const int allThreads = int(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<RasterCase> cases;
    for (int samples : {1, 4})
        for (int threads : {1, allThreads})
            for (Renderer r : {Renderer::Vexel, Renderer::Llvmpipe})
                cases.push_back({r, samples, threads});

    std::map<std::string, std::vector<CaseResult>> rounds;
    for (int round = 0; round < o.rounds; ++round) {
        for (const RasterCase &c : cases) {
            std::cerr << "compare_raster: round " << round + 1 << ", " << key(c) << '\n';
            const auto result = measure(c, meshFile, o);
            if (!result) {
                std::cerr << "compare_raster: the case " << key(c) << " failed\n";
                return 1;
            }
            rounds[key(c)].push_back(*result);
        }
    }
    std::map<std::string, CaseResult> results;
    for (const auto &[name, list] : rounds) results[name] = combine(list);

    for (const RasterCase &c : cases) {
        if (c.renderer != Renderer::Vexel) continue;
        const RasterCase theirs{Renderer::Llvmpipe, c.samples, c.threads};
        figure("raster_ratio_llvmpipe_over_vexel_" + c.label(),
               results[key(theirs)].medianMs / results[key(c)].medianMs);
    }
    for (const RasterCase &c : cases) {
        const CaseResult &r = results[key(c)];
        const std::string name = std::string("raster_") + c.rendererName() + "_";
        figure(name + "ms_" + c.label(), r.medianMs);
        figure(name + "best_ms_" + c.label(), r.minMs);
        figure(name + "first_frame_ms_" + c.label(), r.firstMs);
        figure(name + "peak_mib_" + c.label(), r.peakKb / 1024.0);
        figure(name + "added_mib_" + c.label(), (r.peakKb - r.baselineKb) / 1024.0);
    }
    // The yardstick for the memory figures: one frame of 8-bit RGBA (a 32-bit depth buffer is
    // the same size; four samples take four times either).
    figure("raster_frame_rgba8_mib", kFrameWidth * kFrameHeight * 4 / 1048576.0);
    // Other work on the machine slows both renderers; this says how much there was.
    figure("raster_load_average_before", loadBefore);
    figure("raster_load_average_after", loadAverage());

    bool drew = true;
    for (int samples : {1, 4}) drew = comparePictures(o, samples, allThreads) && drew;
    std::cerr << "compare_raster: pictures in " << o.folder << '\n';
    return drew ? 0 : 1;
}
