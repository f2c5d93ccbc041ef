// Neighbour repulsion over a whole step: the all-pairs sweep against the hashed one at the default
// theatre mesh, and the hashed one's cost per node from the default mesh to the largest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "ClothScenes.h"
#include "cloth/Cloth.h"
#include "cloth/RepulsionGrid.h"

namespace {

// Every iteration starts from the same positions, so each sweep does the same pushes.
template <typename Sweep>
void sweepFrom(benchmark::State &state, const std::vector<ClothNode> &saved, Sweep sweep) {
    sweep();  // the scratch memory, once
    for (auto _ : state) {
        std::copy(saved.begin(), saved.end(), cloth.current);
        sweep();
        benchmark::ClobberMemory();
    }
    state.counters["per_node"] =
        benchmark::Counter(double(state.iterations()) * double(cloth.nodeCount),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The theatre at frame 99 with self-intersection on; range(0): 0 all-pairs, 1 hashed.
void BM_RepulsionTheatre(benchmark::State &state) {
    const auto theatre = clothbench::defaultTheatre(true);
    clothbench::runFrames(99);
    const auto saved = clothbench::currentNodes();
    if (state.range(0) == 0) {
        sweepFrom(state, saved, repelSweep);
    } else {
        sweepFrom(state, saved, repelSweepGrid);
    }
}
BENCHMARK(BM_RepulsionTheatre)->ArgName("hashed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// An accordion-folded sheet of range(0) x range(0) nodes, hashed.
void BM_RepulsionFolded(benchmark::State &state) {
    const auto size = static_cast<int32_t>(state.range(0));
    const auto sheet = clothbench::foldedSheet(size, size);
    sweepFrom(state, clothbench::currentNodes(), repelSweepGrid);
}
BENCHMARK(BM_RepulsionFolded)->Arg(40)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
