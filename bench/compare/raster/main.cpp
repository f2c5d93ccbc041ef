// compare_raster: the default theatre curtain at frame 12, 1920 x 1080, per-pixel Phong, one
// point light and a 512 x 512 colour texture, drawn by Vexel3D and by Mesa's llvmpipe without
// antialiasing and with 4 samples, on one thread and on all, Vexel3D without the shadow of the
// cloth on itself that its high quality adds (the GL program draws none). Prints "name: value"
// lines, ratios first; writes both pictures of every case as PNG for a person to compare.
//
//   compare_raster [--runs N] [--rounds N] [--out DIR] [--textured-only] [--check]
//
// Every case runs once per round, the rounds one after another, so that a spell of load from
// elsewhere on the machine falls on both renderers alike; a case's time is the median over its
// rounds of the median over its runs. The scene is drawn once more without its colour texture
// (figures "raster_untextured_..."), which separates the texture's cost and checks the shading
// alone; --textured-only leaves that out.
//
// The two renderers must draw the same picture, or the times compare different work: the program
// fails when a channel's mean difference exceeds 0.3 of an 8-bit step or either drew nothing.
// --check runs only that: one frame of each picture on all threads, no timing worth reading.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CaseMeasure.h"
#include "CaseRun.h"
#include "CurtainMesh.h"
#include "Figures.h"
#include "ImageDiff.h"
#include "MeshFile.h"
#include "PngFile.h"
#include "RasterCase.h"

namespace fs = std::filesystem;
using namespace compare;

namespace {

constexpr int kFrame = 12;

struct Options {
    int runs = 9;
    int rounds = 3;
    bool untexturedToo = true;
    bool check = false;
    fs::path folder =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "compare-raster";
};

Options parseOptions(int argc, char **argv) {
    Options o;
    for (int a = 1; a < argc; ++a) {
        const std::string option = argv[a];
        if (option == "--textured-only")
            o.untexturedToo = false;
        else if (option == "--check")
            o.check = true;
        else if (option == "--runs" && a + 1 < argc)
            o.runs = std::max(1, std::stoi(argv[++a]));
        else if (option == "--rounds" && a + 1 < argc)
            o.rounds = std::max(1, std::stoi(argv[++a]));
        else if (option == "--out" && a + 1 < argc)
            o.folder = argv[++a];
    }
    if (o.check) o.runs = o.rounds = 1;
    return o;
}

std::string key(const RasterCase &c) {
    return std::string(c.sceneName()) + c.rendererName() + "_" + c.label();
}

fs::path pictureFile(const fs::path &folder, const RasterCase &c) {
    return folder / (key(c) + ".png");
}

double loadAverage() {
    std::ifstream file("/proc/loadavg");
    double oneMinute = 0;
    file >> oneMinute;
    return oneMinute;
}

// Largest mean difference of a channel, in 8-bit steps, for the pictures to count as the same:
// the texture filters differ in small ways (a level per triangle here, per pixel quad there).
constexpr double kSamePicture = 0.3;

// The differences of the two renderers' pictures; false when they are not the same picture.
bool comparePictures(const Options &o, const RasterCase &ours, Figures &figures) {
    RasterCase theirs = ours;
    theirs.renderer = Renderer::Llvmpipe;
    const auto a = readPng(pictureFile(o.folder, ours));
    const auto b = readPng(pictureFile(o.folder, theirs));
    if (!a || !b || a->width != b->width || a->height != b->height) {
        std::cerr << "compare_raster: cannot read back the pictures of " << ours.label() << '\n';
        return false;
    }
    const std::string prefix = std::string("raster_") + ours.sceneName();
    const std::string suffix = "_" + std::to_string(ours.samples) + "x";
    const ImageDifference d = compareImages(*a, *b);
    const char *channels[] = {"red", "green", "blue", "alpha"};
    for (int ch = 0; ch < 4; ++ch)
        figures.add(prefix + "mean_abs_diff_" + channels[ch] + suffix, d.meanAbsolute[ch]);
    figures.add(prefix + "differing_pixels_share" + suffix, d.differingShare);
    figures.add(prefix + "vexel_coverage" + suffix, coverage(*a));
    figures.add(prefix + "llvmpipe_coverage" + suffix, coverage(*b));
    writePng(o.folder / (std::string(ours.sceneName()) + "difference" + suffix + "_times8.png"),
             differencePicture(*a, *b, 8));
    const double worst = *std::max_element(d.meanAbsolute.begin(), d.meanAbsolute.end());
    if (worst > kSamePicture)
        std::cerr << "compare_raster: the " << key(ours) << " pictures differ by " << worst
                  << " on average in one channel\n";
    return coverage(*a) > 0.5 && coverage(*b) > 0.5 && worst <= kSamePicture;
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
    for (bool textured : {true, false}) {
        if (!textured && !o.untexturedToo) continue;
        for (int samples : {1, 4})
            for (int threads : {1, allThreads}) {
                if (o.check && threads != allThreads) continue;
                for (Renderer r : {Renderer::Vexel, Renderer::Llvmpipe})
                    cases.push_back({r, samples, threads, textured});
            }
    }

    std::map<std::string, std::vector<CaseResult>> rounds;
    for (int round = 0; round < o.rounds; ++round) {
        for (const RasterCase &c : cases) {
            std::cerr << "compare_raster: round " << round + 1 << ", " << key(c) << '\n';
            const auto result = measureCase(c, meshFile, o.runs, pictureFile(o.folder, c));
            if (!result) {
                std::cerr << "compare_raster: the case " << key(c) << " failed\n";
                return 1;
            }
            rounds[key(c)].push_back(*result);
        }
    }
    std::map<std::string, CaseResult> results;
    for (const auto &[name, list] : rounds) results[name] = combineRounds(list);

    Figures figures;
    bool same = true;
    for (const RasterCase &c : cases) {
        const CaseResult &r = results[key(c)];
        const std::string scene = std::string("raster_") + c.sceneName();
        if (c.renderer == Renderer::Vexel) {
            RasterCase theirs = c;
            theirs.renderer = Renderer::Llvmpipe;
            figures.add(scene + "ratio_llvmpipe_over_vexel_" + c.label(),
                        results[key(theirs)].medianMs / r.medianMs);
            // Pictures do not depend on the thread count; those of all threads are compared.
            if (c.threads == allThreads) same = comparePictures(o, c, figures) && same;
        }
        const std::string name = scene + c.rendererName() + "_";
        figures.add(name + "ms_" + c.label(), r.medianMs);
        figures.add(name + "peak_mib_" + c.label(), r.peakKb / 1024.0);
        figures.add(name + "added_mib_" + c.label(), (r.peakKb - r.baselineKb) / 1024.0);
        figures.add(name + "setup_mib_" + c.label(), (r.setupKb - r.baselineKb) / 1024.0);
        figures.add(name + "best_ms_" + c.label(), r.minMs);
        figures.add(name + "cpu_ms_" + c.label(), r.cpuMs);
        figures.add(name + "first_frame_ms_" + c.label(), r.firstMs);
    }
    // The yardstick for the memory figures: one frame of 8-bit RGBA (a 32-bit depth buffer is
    // the same size; four samples take four times either).
    figures.add("raster_frame_rgba8_mib", kFrameWidth * kFrameHeight * 4 / 1048576.0);
    // Other work on the machine slows both renderers; this says how much there was.
    figures.add("raster_load_average_before", loadBefore);
    figures.add("raster_load_average_after", loadAverage());
    figures.print();
    std::cerr << "compare_raster: pictures in " << o.folder << '\n';
    return same ? 0 : 1;
}
