// The host side of one 1920 x 1080 frame: the copies between pictures and worlds, and encoding
// for each output format. Rendering is the plug-in's; these are what velumo adds to it.
#include <benchmark/benchmark.h>

#include "app/cli/DemoPictures.h"
#include "app/cli/ImageFiles.h"
#include "app/cli/PngEncoder.h"
#include "app/cli/WorldPixels.h"

using namespace velumo;
using namespace velumo::cli;

namespace {

const Image &frame() {
    static const Image picture = stageBackdrop(1920, 1080);
    return picture;
}

void copyIntoWorld(benchmark::State &state) {
    World world(1920, 1080, state.range(0) == 16 ? BitDepth::Sixteen : BitDepth::Eight);
    frame();  // made once, outside the timing
    for (auto _ : state) {
        imageToWorld(frame(), world);
        benchmark::DoNotOptimize(world.layer().data);
    }
}
BENCHMARK(copyIntoWorld)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void copyOutOfWorld(benchmark::State &state) {
    World world(1920, 1080, state.range(0) == 16 ? BitDepth::Sixteen : BitDepth::Eight);
    imageToWorld(frame(), world);
    for (auto _ : state) benchmark::DoNotOptimize(worldToImage(world).rgba.data());
}
BENCHMARK(copyOutOfWorld)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void encode(benchmark::State &state) {
    const auto format = static_cast<ImageFormat>(state.range(0));
    const int bits = static_cast<int>(state.range(1));
    size_t bytes = 0;
    frame();
    for (auto _ : state) bytes = encodeImage(frame(), format, bits).size();
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(encode)
    ->Args({int(ImageFormat::Png), 8})
    ->Args({int(ImageFormat::Png), 16})
    ->Args({int(ImageFormat::Tiff), 16})
    ->Args({int(ImageFormat::Exr), 16})
    ->Args({int(ImageFormat::Jpeg), 8})
    ->Args({int(ImageFormat::Pam), 16})
    ->Unit(benchmark::kMillisecond);

// What a PNG sequence costs its writing threads per frame: straight from the world it was drawn
// into, as velumo render writes it.
void encodePngFromWorld(benchmark::State &state) {
    World world(1920, 1080, state.range(0) == 16 ? BitDepth::Sixteen : BitDepth::Eight);
    imageToWorld(frame(), world);
    size_t bytes = 0;
    for (auto _ : state)
        bytes = encodePng(1920, 1080, static_cast<int>(state.range(0)),
                          [&](int y, std::span<std::uint8_t> row) { worldRowToPng(world, y, row); })
                    .size();
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(encodePngFromWorld)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
