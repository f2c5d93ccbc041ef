#include "CaseMeasure.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include "ChildProcess.h"
#include "Median.h"

namespace fs = std::filesystem;

namespace compare {
namespace {

// Vexel3D's worker pool size (read by its case program) and llvmpipe's rasteriser threads.
constexpr const char *kVexelThreadsVariable = "VEXEL3D_THREADS";
constexpr const char *kLlvmpipeThreadsVariable = "LP_NUM_THREADS";
// Vexel3D's shadow of the cloth on itself in high quality: llvmpipe's program draws none, so the
// two renderers do the same work with it off.
constexpr const char *kVexelShadowsVariable = "VEXEL3D_SHADOWS";

}  // namespace

std::optional<CaseResult> measureCase(const RasterCase &c, const fs::path &meshFile, int runs,
                                      const fs::path &picture) {
    const std::string threads = std::to_string(c.threads);
    // On one thread llvmpipe rasterises on the caller's (0 threads of its own): one thread of
    // its own would get the work handed over, some 3-4 % slower here.
    const std::string llvmpipeThreads = c.threads == 1 ? "0" : threads;
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() /
                             (std::string("raster_case_") + c.rendererName());
    const auto output = runAndCapture(program,
                                      {meshFile, std::to_string(c.samples), std::to_string(runs),
                                       picture, c.textured ? "1" : "0"},
                                      {{kVexelThreadsVariable, threads},
                                       {kLlvmpipeThreadsVariable, llvmpipeThreads},
                                       {kVexelShadowsVariable, "0"}});
    if (!output) return std::nullopt;
    std::map<std::string, double> values;
    std::istringstream lines(*output);
    std::string name;
    double value = 0;
    while (lines >> name >> value) values[name] = value;
    if (!values.count("median_ms") || !values.count("peak_kb")) return std::nullopt;
    CaseResult r;
    r.medianMs = values["median_ms"];
    r.minMs = values["min_ms"];
    r.cpuMs = values["cpu_ms"];
    r.firstMs = values["first_ms"];
    r.baselineKb = long(values["baseline_kb"]);
    r.setupKb = long(values["setup_kb"]);
    r.peakKb = long(values["peak_kb"]);
    return r;
}

CaseResult combineRounds(const std::vector<CaseResult> &rounds) {
    std::vector<double> medians, minimums, cpus, firsts;
    CaseResult r;
    for (const CaseResult &x : rounds) {
        medians.push_back(x.medianMs);
        minimums.push_back(x.minMs);
        cpus.push_back(x.cpuMs);
        firsts.push_back(x.firstMs);
        // Each memory figure takes its own maximum, so the three may come from different rounds.
        r.baselineKb = std::max(r.baselineKb, x.baselineKb);
        r.setupKb = std::max(r.setupKb, x.setupKb);
        r.peakKb = std::max(r.peakKb, x.peakKb);
    }
    r.medianMs = median(medians);
    // The fastest frame of all rounds. With no rounds min_element returns the end iterator, which
    // must not be dereferenced, hence the 0.
    r.minMs = minimums.empty() ? 0 : *std::min_element(minimums.begin(), minimums.end());
    r.cpuMs = median(cpus);
    r.firstMs = median(firsts);
    return r;
}

}  // namespace compare
