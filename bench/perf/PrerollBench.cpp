// Time per step through `main` when a frame is reached by pre-roll (the preview on: frame 250 is
// 1,000 steps from the placed cloth, with the two speeds checked out for every step), and for
// the in-order path (frames 1 to 250 one after another with the preview off, four steps each),
// both as the run's whole time over its 1,000 steps. Frames are small, so that the pre-roll's
// one frame is under 1 % of its run; the in-order run draws 250, which inorder_step_bench
// leaves out to give its simulation alone.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/host/EffectHost.h"
#include "app/host/ShippedPlugins.h"
#include "variants/ParamSets.h"

namespace {
using namespace velumo;
using Clock = std::chrono::steady_clock;

constexpr A_long kFrame = 250;
constexpr double kSteps = 4.0 * kFrame;

struct Session {
    World output{192, 108, BitDepth::Eight}, input{192, 108, BitDepth::Eight};
    EffectHost host;

    explicit Session(bool preview)
        : host(loadPluginOrThrow(shippedPluginPath(PluginKind::Theatre)), settings()) {
        host.globalSetup();
        host.paramsSetup();
        host.sequenceSetup();
        ParamValue on;
        on.scalar = preview ? 1 : 0;
        host.setValue(kTheatreIndices.timeDependentPreview, on);
    }
    ~Session() { host.sequenceSetdown(); }

    static HostSettings settings() {
        HostSettings s;
        s.width = 192;
        s.height = 108;
        s.frameCount = kFrame + 1;
        s.keepCheckLogs = false;
        return s;
    }
    double seconds(A_long first, A_long last) {
        const auto start = Clock::now();
        for (A_long frame = first; frame <= last; ++frame) host.render(frame, output, input);
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

void runPerStep(benchmark::State &state, bool preview, A_long first) {
    Session s(preview);
    s.seconds(0, 0);
    for (auto _ : state) state.SetIterationTime(s.seconds(first, kFrame) / kSteps);
}

// An iteration is a thousand steps, so a few make a steady figure.
void BM_PrerollStep(benchmark::State &state) {
    runPerStep(state, true, kFrame);
}
BENCHMARK(BM_PrerollStep)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

void BM_InOrderStep(benchmark::State &state) {
    runPerStep(state, false, 1);
}
BENCHMARK(BM_InOrderStep)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
}  // namespace
