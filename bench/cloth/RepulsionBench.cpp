// Neighbour repulsion over a whole step: the all-pairs sweep against the hashed one at the default
// theatre mesh, and the hashed one's cost per node from the default mesh to the largest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "ClothScenes.h"
#include "cloth/Cloth.h"
#include "cloth/RepulsionGrid.h"
#include "cloth/RepulsionList.h"

namespace {

// Every iteration starts from the same positions, so each sweep does the same pushes.
template <typename Sweep>
void sweepFrom(benchmark::State &state, ClothState &cloth, const std::vector<ClothNode> &saved,
               Sweep sweep) {
    sweep(cloth);  // the scratch memory, once
    for (auto _ : state) {
        std::copy(saved.begin(), saved.end(), cloth.current);
        sweep(cloth);
        benchmark::ClobberMemory();
    }
    state.counters["per_node"] =
        benchmark::Counter(double(state.iterations()) * double(cloth.nodeCount),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The theatre at frame 99 with self-intersection on; range(0): 0 all-pairs, 1 hashed.
void BM_RepulsionTheatre(benchmark::State &state) {
    const auto theatre = clothbench::defaultTheatre(true);
    clothbench::runFrames(*theatre, 99);
    const auto saved = clothbench::currentNodes(*theatre);
    if (state.range(0) == 0) {
        sweepFrom(state, theatre->cloth, saved, repelSweep);
    } else {
        sweepFrom(state, theatre->cloth, saved, repelSweepGrid);
    }
}
BENCHMARK(BM_RepulsionTheatre)->ArgName("hashed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The listed sweep at the theatre's frame 99; range(0): 0 over the list kept from the same
// positions, 1 with a build before every sweep.
void BM_RepulsionListed(benchmark::State &state) {
    const auto theatre = clothbench::defaultTheatre(true);
    clothbench::runFrames(*theatre, 99);
    const auto saved = clothbench::currentNodes(*theatre);
    const bool build = state.range(0) != 0;
    sweepFrom(state, theatre->cloth, saved, [build](ClothState &cloth) {
        if (build) cloth.scratch->nearPairs.valid = false;
        repelSweepListed(cloth);
    });
}
BENCHMARK(BM_RepulsionListed)->ArgName("build")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The list build alone, on every thread the cloth may use: at the theatre's frame 99 (range(0) 0)
// or on an accordion-folded sheet of range(0) x range(0) nodes, whose layers are so close that
// its lists take room for 128 pairs a node.
void BM_RepulsionListBuild(benchmark::State &state) {
    const auto size = static_cast<int32_t>(state.range(0));
    const auto test =
        size == 0 ? clothbench::defaultTheatre(true) : clothbench::foldedSheet(size, size);
    if (size == 0) clothbench::runFrames(*test, 99);
    ClothState &cloth = test->cloth;
    if (size != 0) test->scratch.repulsion.pairsPerNode = 128;
    const RepulsionRadius radius = repulsionRadius(cloth);
    const RepulsionList &list = test->scratch.nearPairs;
    for (auto _ : state) {
        if (!buildRepulsionList(cloth, radius, 2.0f * radius.r)) state.SkipWithError("no list");
        benchmark::ClobberMemory();
    }
    state.counters["per_node"] =
        benchmark::Counter(double(state.iterations()) * double(cloth.nodeCount),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["pairs_per_node"] =
        double(test->scratch.repulsion.listFirst[cloth.nodeCount]) / double(cloth.nodeCount);
    state.counters["spilled"] = double(list.spilledBuilds);
}
BENCHMARK(BM_RepulsionListBuild)
    ->ArgName("folded")
    ->Arg(0)
    ->Arg(200)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Frames 0 to 99 of the default theatre from a new cloth, as compare_cloth times them (a hundredth
// of the time is a frame's); range(0): self-intersection off or on, so that the difference is the
// repulsion's. Builds and spilled builds are counted per run of the 100 frames.
void BM_RepulsionTheatreFrames(benchmark::State &state) {
    int64_t builds = 0, spilled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto theatre = clothbench::defaultTheatre(state.range(0) != 0);
        state.ResumeTiming();
        clothbench::runFrames(*theatre, 99);
        builds += theatre->scratch.nearPairs.builds;
        spilled += theatre->scratch.nearPairs.spilledBuilds;
    }
    const double runs = double(state.iterations());
    state.counters["builds"] = double(builds) / runs;
    state.counters["spilled"] = double(spilled) / runs;
}
BENCHMARK(BM_RepulsionTheatreFrames)
    ->ArgName("self_intersection")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// An accordion-folded sheet of range(0) x range(0) nodes, hashed.
void BM_RepulsionFolded(benchmark::State &state) {
    const auto size = static_cast<int32_t>(state.range(0));
    const auto sheet = clothbench::foldedSheet(size, size);
    sweepFrom(state, sheet->cloth, clothbench::currentNodes(*sheet), repelSweepGrid);
}
BENCHMARK(BM_RepulsionFolded)->Arg(40)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
