// The per-frame pixel work of a render (two frame copies in, one out, a texture) at full HD, and
// whole frames of each plug-in through `main` with the default controls.
#include <benchmark/benchmark.h>

#include <vector>

#include "Vexel3D.h"
#include "app/host/EffectHost.h"
#include "app/host/ShippedPlugins.h"
#include "platform/PageAlloc.h"
#include "render/PixelCopies.h"

namespace {
using namespace velumo;

void BM_FramePixelCopies(benchmark::State &state) {
    const bool deep = state.range(0) != 0;
    const int w = 1920, h = 1080, stride = 4 * (w + 8);
    std::vector<uint8_t> world(static_cast<size_t>(h) * stride * (deep ? 2 : 1), 7);
    __SetDeep(deep ? 1 : 0);
    for (auto _ : state) {
        void *target = nullptr, *background = nullptr;
        worldToPacked(&target, world.data(), w, h, stride);
        worldToPacked(&background, world.data(), w, h, stride);
        packedToWorld(world.data(), target, w, h, stride);
        pageRelease(target);
        pageRelease(background);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(w) * h * 4 * (deep ? 2 : 1) * 3);
}
BENCHMARK(BM_FramePixelCopies)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TextureCopy(benchmark::State &state) {
    const int side = 1024;
    std::vector<uint8_t> world(static_cast<size_t>(side) * side * 4, 9);
    __SetDeep(0);
    for (auto _ : state) {
        void *texture = nullptr;
        textureToPacked(&texture, world.data(), side, side, 4 * side);
        pageRelease(texture);
    }
}
BENCHMARK(BM_TextureCopy)->Unit(benchmark::kMillisecond);

// One frame after the first (four steps on the stored 40 x 40 cloth, mesh, sort and raster).
void BM_RenderThroughMain(benchmark::State &state) {
    const PluginKind kind = kAllPluginKinds[static_cast<size_t>(state.range(0))];
    HostSettings settings;
    settings.width = 1920;
    settings.height = 1080;
    EffectHost host(loadPluginOrThrow(shippedPluginPath(kind)), settings);
    host.globalSetup();
    host.paramsSetup();
    host.sequenceSetup();
    World output(1920, 1080, BitDepth::Eight), input(1920, 1080, BitDepth::Eight);
    host.render(0, output, input);
    A_long frame = 1;
    for (auto _ : state) host.render(frame++, output, input);
    host.sequenceSetdown();
    state.SetLabel(std::string(pluginKindName(kind)));
}
BENCHMARK(BM_RenderThroughMain)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
}  // namespace
