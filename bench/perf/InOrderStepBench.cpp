// The in-order path's simulation alone, the reference for the pre-roll's time per step: the
// theatre's default cloth (self-intersection off, as the control's default) taken through
// frames 1 to 250 the way a render in order takes it, the fixation put back on both position
// buffers and four steps per frame, timed without the rest of each frame.
#include <benchmark/benchmark.h>

#include "tests/cloth/TestCloth.h"

namespace {
void BM_InOrderSimulationStep(benchmark::State &state) {
    ClothSetup setup = theatreDefaults();
    setup.collisionMode = 1;
    TestCloth test(setup);
    ClothState &cloth = test.cloth;
    for (auto _ : state) {
        resetAndPreroll(cloth, 0);
        for (int32_t frame = 1; frame <= 250; ++frame) {
            for (ClothNode *buffer : {cloth.positionsA, cloth.positionsB}) {
                applyFixation(cloth, setup.fixation, buffer);
                applyFixation(cloth, setup.fixation, buffer + cloth.sheetNodeCount);
            }
            runSteps(cloth, 4);
        }
        benchmark::DoNotOptimize(cloth.current);
    }
}
// An iteration is 1,000 steps: its time in milliseconds is the time per step in microseconds.
BENCHMARK(BM_InOrderSimulationStep)->Iterations(3)->Unit(benchmark::kMillisecond);
}  // namespace
