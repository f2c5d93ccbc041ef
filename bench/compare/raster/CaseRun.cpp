#include "CaseRun.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Median.h"
#include "MeshFile.h"
#include "PngFile.h"
#include "VelvetTexture.h"

namespace compare {
namespace {

rusage usageNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage;
}

long peakResidentKb() {
    return usageNow().ru_maxrss;
}

// Processor time of every thread of the process, user and system.
double cpuMilliseconds(const rusage &u) {
    const auto ms = [](const timeval &t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

double milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int runCase(int argc, char **argv, const RendererFactory &makeRenderer) {
    if (argc != 6) {
        std::cerr << "usage: " << argv[0] << " MESHFILE SAMPLES RUNS PNG TEXTURED\n";
        return 2;
    }
    const auto mesh = readMeshFile(argv[1]);
    if (!mesh) {
        std::cerr << argv[0] << ": cannot read the mesh " << argv[1] << '\n';
        return 1;
    }
    const int samples = std::stoi(argv[2]);
    const int runs = std::max(1, std::stoi(argv[3]));
    const Image velvet = makeVelvetTexture(512);
    const CurtainScene scene = makeCurtainScene(velvet, std::string(argv[5]) == "1");
    const long baselineKb = peakResidentKb();

    std::unique_ptr<SceneRenderer> renderer;
    try {
        renderer = makeRenderer(*mesh, scene, kFrameWidth, kFrameHeight, samples);
    } catch (const std::exception &error) {
        std::cerr << argv[0] << ": " << error.what() << '\n';
        return 1;
    }
    const long setupKb = peakResidentKb();
    // Wall time is what a user waits; processor time is the work, which other load on the
    // machine disturbs far less.
    std::vector<double> times, cpuTimes;
    for (int run = 0; run <= runs; ++run) {
        const double cpuStart = cpuMilliseconds(usageNow());
        const auto start = std::chrono::steady_clock::now();
        renderer->draw();
        times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
        cpuTimes.push_back(cpuMilliseconds(usageNow()) - cpuStart);
    }
    // Before the picture is copied out for the file, which is no part of a frame's cost.
    const long peakKb = peakResidentKb();
    // The first frame pays for one-time work (shader compilation, starting threads); the
    // figures are about the frames of a sequence.
    const double first = times.front();
    times.erase(times.begin());
    cpuTimes.erase(cpuTimes.begin());
    if (!writePng(argv[4], renderer->picture())) {
        std::cerr << argv[0] << ": cannot write " << argv[4] << '\n';
        return 1;
    }
    std::cout << "median_ms " << median(times) << '\n'
              << "min_ms " << *std::min_element(times.begin(), times.end()) << '\n'
              << "cpu_ms " << median(cpuTimes) << '\n'
              << "first_ms " << first << '\n'
              << "baseline_kb " << baselineKb << '\n'
              << "setup_kb " << setupKb << '\n'
              << "peak_kb " << peakKb << '\n';
    return 0;
}

}  // namespace compare
