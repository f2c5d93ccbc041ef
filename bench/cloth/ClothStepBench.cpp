// simulationStep on the converted default controls of each variant, with self-intersection off
// and on, and on large single sheets, reported per step and per node; the relaxation passes of a
// step alone, per link, also with each instruction set and for each kind of link; and the
// per-frame render mesh, its two page allocations included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "cloth/RelaxLanes.h"
#include "platform/PageAlloc.h"
#include "tests/cloth/TestCloth.h"

namespace {
enum Layout { Theatre, Tableau, Drape };

ClothSetup variantDefaults(Layout layout, int32_t size, bool selfIntersection) {
    ClothSetup setup = theatreDefaults();
    setup.columns = setup.rows = size;
    setup.collisionMode = selfIntersection ? 2 : 1;
    if (layout == Theatre) return setup;
    setup.twoSheets = false;
    if (layout == Tableau) return setup;
    setup.motionEnabled = 0;
    setup.fixation = FixationLeftSolid;
    setup.weight = 2.15f;
    setup.windForce = 100.0f;
    setup.motionSpeed = setup.foldingSpeed = 0.0f;
    return setup;
}

// The cloth goes back to its placed shape now and then, so every step sees a cloth in motion of
// the kind a render does, not one driven off for thousands of steps.
void BM_SimulationStep(benchmark::State &state) {
    const auto layout = static_cast<Layout>(state.range(0));
    TestCloth test(variantDefaults(layout, static_cast<int32_t>(state.range(1)), state.range(2)));
    ClothState &cloth = test.cloth;
    int32_t steps = 0;
    for (auto _ : state) {
        if (++steps == 160) {
            state.PauseTiming();
            resetAndPreroll(cloth, 0);
            steps = 0;
            state.ResumeTiming();
        }
        simulationStep(cloth);
        benchmark::DoNotOptimize(cloth.current);
    }
    state.counters["nodes"] = cloth.nodeCount;
    state.counters["per_node"] =
        benchmark::Counter(cloth.nodeCount, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}
}  // namespace

BENCHMARK(BM_SimulationStep)
    ->ArgNames({"layout", "size", "repulsion"})
    ->ArgsProduct({{Theatre, Tableau, Drape}, {40}, {0, 1}})
    ->Args({Tableau, 100, 0})
    ->Args({Tableau, 200, 0})
    ->Args({Tableau, 100, 1})
    ->Unit(benchmark::kMicrosecond);

namespace {
// Steps 4 to 15 of a new theatre of two 1000 x 1000 sheets with self-intersection on, the part of
// the motion compare_cloth times for the whole step's cost per node, each step timed on its own.
void BM_LargeTheatreEarlySteps(benchmark::State &state) {
    TestCloth test(variantDefaults(Theatre, 1000, true));
    ClothState &cloth = test.cloth;
    int32_t steps = 0;
    runSteps(cloth, 4);
    for (auto _ : state) {
        if (++steps == 13) {
            state.PauseTiming();
            resetAndPreroll(cloth, 4);
            steps = 1;
            state.ResumeTiming();
        }
        simulationStep(cloth);
        benchmark::DoNotOptimize(cloth.current);
    }
    state.counters["per_node"] =
        benchmark::Counter(cloth.nodeCount, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}
}  // namespace

BENCHMARK(BM_LargeTheatreEarlySteps)->Unit(benchmark::kMillisecond)->Iterations(24);

namespace {
// The ten relaxation passes of one step alone, on the default theatre after 40 steps, reported
// per link relaxed. Each iteration starts from the same positions, so that every one relaxes the
// cloth a step sees; the copy back takes well under one per cent of the time.
void BM_RelaxLinkPasses(benchmark::State &state) {
    TestCloth test(variantDefaults(Theatre, 40, false));
    ClothState &cloth = test.cloth;
    runSteps(cloth, 40);
    const std::vector<ClothNode> saved(cloth.current, cloth.current + cloth.nodeCount);
    for (auto _ : state) {
        std::copy(saved.begin(), saved.end(), cloth.current);
        relaxLinkPasses(cloth, 10);
        benchmark::DoNotOptimize(cloth.current);
    }
    state.counters["per_link"] =
        benchmark::Counter(10.0 * cloth.linkCount, benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
}  // namespace

BENCHMARK(BM_RelaxLinkPasses)->Unit(benchmark::kMicrosecond);

namespace {
// The same passes with each instruction set this processor has, over the whole table and over
// each kind of link of the first sheet alone: horizontal, vertical, diagonal.
void BM_RelaxTablePassesWith(benchmark::State &state) {
    const auto set = static_cast<RelaxSet>(state.range(0));
    if (set > bestRelaxSet()) {
        state.SkipWithError("the processor lacks this instruction set");
        return;
    }
    TestCloth test(variantDefaults(Theatre, 40, false));
    ClothState &cloth = test.cloth;
    runSteps(cloth, 40);
    const int32_t rowLinks = (cloth.columns - 1) * cloth.rows;
    const int32_t columnLinks = (cloth.rows - 1) * cloth.columns;
    const int32_t kinds[4][2] = {{0, cloth.linkCount},
                                 {0, rowLinks},
                                 {rowLinks, columnLinks},
                                 {rowLinks + columnLinks, (cloth.columns - 1) * (cloth.rows - 1)}};
    const int32_t first = kinds[state.range(1)][0], count = kinds[state.range(1)][1];
    const std::vector<ClothNode> saved(cloth.current, cloth.current + cloth.nodeCount);
    for (auto _ : state) {
        std::copy(saved.begin(), saved.end(), cloth.current);
        relaxTablePassesWith(set, &cloth.current->x, cloth.links + first, count, 10);
        benchmark::DoNotOptimize(cloth.current);
    }
    state.counters["per_link"] = benchmark::Counter(
        10.0 * count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
}  // namespace

BENCHMARK(BM_RelaxTablePassesWith)
    ->ArgNames({"set", "links"})
    ->ArgsProduct({{RelaxSse2, RelaxAvx, RelaxAvx512}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMicrosecond);

namespace {
void BM_BuildRenderMesh(benchmark::State &state) {
    const int32_t size = static_cast<int32_t>(state.range(1));
    TestCloth test(variantDefaults(static_cast<Layout>(state.range(0)), size, false));
    ClothState &cloth = test.cloth;
    runSteps(cloth, size > 100 ? 4 : 40);
    for (auto _ : state) {
        int32_t vertexCount, triangleCount;
        MeshTriangle *triangles;
        MeshVertex *vertices;
        buildRenderMesh(cloth, &vertexCount, &triangleCount, &triangles, &vertices, 1);
        benchmark::DoNotOptimize(vertices);
        pageRelease(triangles);
        pageRelease(vertices);
    }
    state.counters["per_node"] =
        benchmark::Counter(cloth.nodeCount, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}
}  // namespace

BENCHMARK(BM_BuildRenderMesh)
    ->ArgNames({"layout", "size"})
    ->Args({Theatre, 40})
    ->Args({Drape, 40})
    ->Args({Theatre, 1000})
    ->Unit(benchmark::kMicrosecond);
