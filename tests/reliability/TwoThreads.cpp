// Two hosts in one process, each rendering on a thread of its own, one in 8 bits and one in 16.
// They share Vexel3D, whose settings each render sets before it draws: a setting made on one
// thread must not reach the other's draw or pixel copies, or the 8-bit host's frame is written
// with 16-bit rows, past the end of its world.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "app/host/EffectHost.h"
#include "app/host/ShippedPlugins.h"
#include "tests/reliability/SamePixels.h"
#include "tests/render/RenderHarness.h"

namespace velumo::test {
namespace {

constexpr int kWidth = 48, kHeight = 32, kFrames = 20;

struct Effect {
    PluginKind kind;
    BitDepth depth;
};

// Frames 0 .. kFrames-1 of a fresh sequence, every one rendered and kept.
std::vector<World> renderSequence(const Effect &run) {
    HostSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.frameCount = kFrames;
    settings.keepCheckLogs = false;
    EffectHost host(loadPluginOrThrow(shippedPluginPath(run.kind)), settings);
    std::vector<World> frames;
    if (host.globalSetup() != PF_Err_NONE || host.paramsSetup() != PF_Err_NONE ||
        host.sequenceSetup() != PF_Err_NONE)
        return frames;
    World input(kWidth, kHeight, run.depth);
    fillPattern(input);
    for (int frame = 0; frame < kFrames; ++frame) {
        World output(kWidth, kHeight, run.depth, 0);
        if (host.render(frame, output, input) != PF_Err_NONE) break;
        frames.push_back(std::move(output));
    }
    host.sequenceSetdown();
    host.globalSetdown();
    return frames;
}

void expectSameFrames(const std::vector<World> &alone, const std::vector<World> &together,
                      std::string_view which) {
    ASSERT_EQ(alone.size(), size_t(kFrames)) << which;
    ASSERT_EQ(together.size(), alone.size()) << which;
    for (int f = 0; f < kFrames; ++f)
        EXPECT_TRUE(samePixels(alone[f], together[f])) << which << " frame " << f;
}

TEST(TwoThreads, EightAndSixteenBitHostsGetTheFramesTheyGetAlone) {
    // Two plug-ins, so that each sequence has a cloth of its own.
    const Effect pairs[][2] = {
        {{PluginKind::Theatre, BitDepth::Eight}, {PluginKind::Drape, BitDepth::Sixteen}},
        {{PluginKind::Tableau, BitDepth::Sixteen}, {PluginKind::Theatre, BitDepth::Eight}},
    };
    for (const auto &pair : pairs) {
        const std::vector<World> aloneA = renderSequence(pair[0]);
        const std::vector<World> aloneB = renderSequence(pair[1]);
        std::vector<World> togetherA, togetherB;
        std::thread a([&] { togetherA = renderSequence(pair[0]); });
        std::thread b([&] { togetherB = renderSequence(pair[1]); });
        a.join();
        b.join();
        expectSameFrames(aloneA, togetherA, pluginKindName(pair[0].kind));
        expectSameFrames(aloneB, togetherB, pluginKindName(pair[1].kind));
    }
}

}  // namespace
}  // namespace velumo::test
