#include "CaseRun.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "CurtainMesh.h"
#include "CurtainScene.h"
#include "MesaRenderer.h"
#include "PngFile.h"
#include "VelvetTexture.h"
#include "VexelRenderer.h"

namespace compare {
namespace {

long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int runCase(const RasterCase &rasterCase, int runs, const std::filesystem::path &png,
            std::ostream &report) {
    const Image velvet = makeVelvetTexture(512);
    const CurtainMesh mesh = buildCurtainMesh(kFrameWidth, kFrameHeight);
    const CurtainScene scene = makeCurtainScene(velvet);
    const long baselineKb = peakResidentKb();

    std::unique_ptr<SceneRenderer> renderer;
    try {
        if (rasterCase.renderer == Renderer::Vexel)
            renderer = std::make_unique<VexelRenderer>(mesh, scene, kFrameWidth, kFrameHeight,
                                                       rasterCase.samples);
        else
            renderer = std::make_unique<MesaRenderer>(mesh, scene, kFrameWidth, kFrameHeight,
                                                      rasterCase.samples);
    } catch (const std::exception &error) {
        std::cerr << rasterCase.rendererName() << ": " << error.what() << '\n';
        return 1;
    }

    std::vector<double> times;
    for (int run = 0; run <= runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        renderer->draw();
        times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
    }
    const double first = times.front();
    // The first frame pays for one-time work (shader compilation, thread start); the figures
    // are about the frames of a sequence.
    times.erase(times.begin());
    std::sort(times.begin(), times.end());
    // Before the picture is copied out for the file, which is no part of a frame's cost.
    const long peakKb = peakResidentKb();
    const double median = times.size() % 2
                              ? times[times.size() / 2]
                              : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    if (!writePng(png, renderer->picture())) {
        std::cerr << "cannot write " << png << '\n';
        return 1;
    }
    report << "median_ms " << median << '\n'
           << "min_ms " << times.front() << '\n'
           << "first_ms " << first << '\n'
           << "baseline_kb " << baselineKb << '\n'
           << "peak_kb " << peakKb << '\n';
    return 0;
}

}  // namespace compare
