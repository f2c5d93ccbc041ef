// A short form of the long-run program under bench/app/soak: a few hundred frames of one
// sequence keep resident memory flat once the first frames have warmed up, and leave no page
// or handle behind.
#include "bench/app/soak/SoakRun.h"
#include "tests/render/ModuleCopy.h"

namespace velumo::test {
namespace {

TEST(Soak, ThreeHundredFramesKeepMemoryFlatAndReleaseEverything) {
    ModuleCopy copy(PluginKind::Theatre, "soak");
    copy.arm(0);
    soak::SoakSettings settings;
    settings.frames = 300;
    settings.sampleEvery = 50;
    settings.width = 64;
    settings.height = 36;
    settings.module = copy.path();
    const soak::SoakResult r = soak::runSoak(settings);
    ModuleCopy::clearSettings();

    EXPECT_EQ(r.failedFrames, 0);
    EXPECT_EQ(r.hostFaults, 0u);
    EXPECT_EQ(r.liveHandles, 1u) << "the sequence handle alone";
    EXPECT_EQ(r.lockBalance, 0);
    EXPECT_EQ(copy.live(), 0) << "setdown released every page";
    long mostLive = 0;
    for (const auto &[allocations, live] : copy.lines()) mostLive = std::max(mostLive, live);
    EXPECT_EQ(mostLive, 6 + 4) << "the sequence's buffers and one frame's images and mesh";

    ASSERT_EQ(r.samples.size(), 7u);
    const long warm = r.samples[1].residentKib, last = r.samples.back().residentKib;
    for (const soak::SoakSample &s : r.samples) {
        RecordProperty("residentKibAtFrame" + std::to_string(s.frame),
                       static_cast<int>(s.residentKib));
    }
    if (soak::kResidentSizeIsMeaningful) {
        EXPECT_LE(last - warm, 512) << "resident KiB from frame 50 to frame 300";
    }
}

}  // namespace
}  // namespace velumo::test
