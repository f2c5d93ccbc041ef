// The largest mesh and a very large frame through the host and `main`, one frame each. The
// mesh's memory is measured against the buffers the design needs and printed, also as test
// properties.
#include <cstdint>
#include <iostream>
#include <string>

#include "bench/app/soak/ResidentMemory.h"
#include "tests/reliability/SamePixels.h"
#include "tests/render/RenderHarness.h"

namespace velumo::test {
namespace {

// Pixels that are neither the input layer's nor cleared: the cloth drew there.
long pixelsDrawn(const World &output, const World &input) {
    long drawn = 0;
    for (int y = 0; y < output.height(); ++y) {
        for (int x = 0; x < output.width(); ++x) {
            if (output.depth() == BitDepth::Eight) {
                const PF_Pixel &o = output.pixel8(x, y), &i = input.pixel8(x, y);
                drawn += std::memcmp(&o, &i, sizeof o) != 0 && (o.red | o.green | o.blue) != 0;
            } else {
                const PF_Pixel16 &o = output.pixel16(x, y), &i = input.pixel16(x, y);
                drawn += std::memcmp(&o, &i, sizeof o) != 0 && (o.red | o.green | o.blue) != 0;
            }
        }
    }
    return drawn;
}

void withoutSceneDump() {
    setEnvironment("VEXEL3D_SCENE_DUMP", "");
}

// Two sheets of 1000 x 1000: two million nodes, four million triangles, in a full HD frame. The
// design's buffers: five node buffers of 16 bytes a node and the link table of 12 bytes a link
// kept with the sequence, and for the frame the render mesh of 40 bytes a vertex and 16 a
// triangle.
TEST(LargestMesh, TheatreAtAThousandSquaredRendersInTheBuffersItNeeds) {
    constexpr std::int64_t side = 1000, nodes = 2 * side * side;
    constexpr std::int64_t links = 2 * ((side - 1) * side * 2 + (side - 1) * (side - 1));
    constexpr std::int64_t triangles = 2 * 2 * (side - 1) * (side - 1);
    constexpr std::int64_t kept = 5 * 16 * nodes + 12 * links;
    constexpr std::int64_t frame = 40 * nodes + 16 * triangles;

    RenderHarness h(PluginKind::Theatre, 1920, 1080);
    withoutSceneDump();
    h.set(h.ix.meshSizeX, side);
    h.set(h.ix.meshSizeY, side);
    soak::resetPeakResident();
    const long before = soak::residentKib();
    const PF_Err answer = h.host->render(0, h.output, h.input);
    EXPECT_EQ(h.record().bufferBytes, 16 * nodes);
    EXPECT_TRUE(h.output.paddingIntact());
    // The rasteriser sets up the triangles tile by tile, so that the largest mesh draws
    // in a 32-bit process as well.
    const bool drawn = pixelsDrawn(h.output, h.input) > 0;
    RecordProperty("clothDrawn", drawn ? 1 : 0);
    EXPECT_EQ(answer, PF_Err_NONE);
    EXPECT_GT(pixelsDrawn(h.output, h.input), 1920L * 1080 / 2);
    const long keptKb = soak::residentKib() - before;
    const long peakKb = soak::peakResidentKib() - before;
    RecordProperty("designKeptKb", static_cast<int>(kept / 1024));
    RecordProperty("designFrameKb", static_cast<int>(frame / 1024));
    RecordProperty("residentKeptKb", static_cast<int>(keptKb));
    RecordProperty("residentPeakKb", static_cast<int>(peakKb));
    std::cout << "design: kept " << kept / 1024 << " KiB, frame " << frame / 1024
              << " KiB; resident after the frame " << keptKb << " KiB, peak " << peakKb
              << " KiB; cloth " << (drawn ? "drawn" : "not drawn") << "\n";
    // Between frames only the sequence's buffers stay, give or take the rasteriser's bounded
    // scratch; the peak holds the rasteriser's working set as well, and is only reported.
    if (soak::kResidentSizeIsMeaningful) {
        EXPECT_LT(keptKb * 1024, kept + (std::int64_t(64) << 20));
    }
}

// A 16-bit frame of 8192 x 8192: half a gigabyte for each of the input, the output and the
// plug-in's two packed copies, more than a 32-bit process can address at once.
TEST(LargestFrame, SixteenBitsAt8192SquaredRendersInItsBuffersAndRange) {
    if (sizeof(void *) < 8) GTEST_SKIP() << "four 512 MiB frames do not fit a 32-bit process";
    RenderHarness h(PluginKind::Tableau, 8192, 8192, BitDepth::Sixteen);
    withoutSceneDump();
    // "Rough": the cheapest shading, since what this frame tests is its size, not its light.
    h.set(h.ix.renderingMode, 1);
    ASSERT_EQ(h.host->render(0, h.output, h.input), PF_Err_NONE);
    EXPECT_TRUE(h.output.paddingIntact());
    EXPECT_GT(pixelsDrawn(h.output, h.input), 8192L * 8192 / 16);
    long outOfRange = 0;
    for (int y = 0; y < h.output.height(); ++y) {
        for (const PF_Pixel16 &p : h.output.row16(y)) {
            outOfRange += p.alpha > 32768 || p.red > 32768 || p.green > 32768 || p.blue > 32768;
        }
    }
    EXPECT_EQ(outOfRange, 0) << "16-bit channels run from 0 to 32768";
}

}  // namespace
}  // namespace velumo::test
