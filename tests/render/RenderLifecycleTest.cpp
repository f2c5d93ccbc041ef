// The simulation buffers over a sequence's life, and renders whose page allocations fail, seen
// through `main` and the page allocator's live count.
#include "tests/render/ModuleCopy.h"

namespace velumo::test {
namespace {

class RenderLifecycle : public ::testing::TestWithParam<PluginKind> {};

TEST_P(RenderLifecycle, FlattenAndSetdownReleaseTheSixBuffersOnceEach) {
    ModuleCopy copy(GetParam(), "life");
    copy.arm(0);
    RenderHarness h(GetParam(), 24, 16, BitDepth::Eight, copy.path());
    World layer(5, 4, BitDepth::Eight);
    giveEveryTextureLayer(h, layer);
    h.render(0);
    ModuleCopy::clearSettings();
    EXPECT_EQ(copy.live(), 6) << "only the simulation buffers outlive a frame";
    h.render(1);
    // Self-intersection is on by default in the tableau and the drape: their first step takes
    // the repulsion's scratch memory, which the simulation keeps until the sequence ends.
    const int kept = 6 + (h.kind == PluginKind::Theatre ? 0 : 1);
    EXPECT_EQ(copy.live(), kept);

    const size_t before = copy.lines().size();
    const long allocations = copy.allocations();
    ASSERT_EQ(h.host->sequenceFlatten(), PF_Err_NONE);
    EXPECT_EQ(h.host->sequenceHandle(), nullptr);
    const auto lines = copy.lines();
    ASSERT_EQ(lines.size(), before + kept);
    for (size_t i = before; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].first, allocations) << "a release, not an allocation";
        EXPECT_EQ(lines[i].second, lines[i - 1].second - 1);
    }
    EXPECT_EQ(copy.live(), 0);

    ASSERT_EQ(h.host->sequenceResetup(), PF_Err_NONE);
    h.render(3);
    EXPECT_EQ(copy.live(), 6) << "a restart runs no step";
    h.render(4);
    EXPECT_EQ(copy.live(), kept);
    const size_t beforeSetdown = copy.lines().size();
    ASSERT_EQ(h.host->sequenceSetdown(), PF_Err_NONE);
    EXPECT_EQ(copy.lines().size(), beforeSetdown + kept);
    EXPECT_EQ(copy.live(), 0);
}

TEST_P(RenderLifecycle, FlattenRestartsTheClothAndResetupWithTheHandleContinuesIt) {
    RenderHarness h(GetParam());
    const SceneDump placed = h.render(0);
    h.render(1);
    ASSERT_EQ(h.host->sequenceResetup(), PF_Err_NONE);  // the host still holds the handle
    const SceneDump continued = h.render(2);
    RenderHarness reference(GetParam());
    reference.set(reference.ix.timeDependentPreview, 1);
    EXPECT_TRUE(sameCloth(continued, reference.render(2)));

    ASSERT_EQ(h.host->sequenceFlatten(), PF_Err_NONE);
    ASSERT_EQ(h.host->sequenceResetup(), PF_Err_NONE);
    EXPECT_EQ(h.record().bufferBytes, 0);
    EXPECT_TRUE(sameCloth(h.render(5), placed)) << "the cloth starts over at any frame";
}

// Each of a frame's 14 page allocations (six simulation buffers, two scratch images, four
// texture copies, the two mesh arrays) refused in turn: the render reports that it ran out of
// memory, the frame shows the input layer unchanged, nothing leaks, and the next frame draws
// again.
TEST_P(RenderLifecycle, EveryRefusedAllocationLeavesTheInputAndNoLeak) {
    for (long failAt = 1; failAt <= 15; ++failAt) {
        SCOPED_TRACE(testing::Message() << "allocation " << failAt << " refused");
        ModuleCopy copy(GetParam(), "fail" + std::to_string(failAt));
        copy.arm(failAt);
        {
            RenderHarness h(GetParam(), 24, 16, BitDepth::Eight, copy.path());
            World layer(5, 4, BitDepth::Eight);
            giveEveryTextureLayer(h, layer);
            h.output.fill(PF_Pixel{3, 250, 1, 249});
            const auto dumps =
                h.renderDumps(0, failAt == 15 ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY);
            ModuleCopy::clearSettings();
            if (failAt == 15) {
                EXPECT_EQ(dumps.size(), 1u) << "a frame makes exactly 14 allocations";
                continue;
            }
            EXPECT_TRUE(dumps.empty());
            for (int y = 0; y < h.output.height(); ++y) {
                for (int x = 0; x < h.output.width(); ++x) {
                    const PF_Pixel o = h.output.pixel8(x, y), i = h.input.pixel8(x, y);
                    ASSERT_EQ(std::memcmp(&o, &i, sizeof o), 0) << x << "," << y;
                }
            }
            EXPECT_TRUE(h.output.paddingIntact());
            const bool buffersRefused = failAt <= 6;
            EXPECT_EQ(copy.live(), buffersRefused ? 0 : 6);
            EXPECT_EQ(h.record().bufferBytes,
                      buffersRefused ? 0 : 16 * (h.kind == PluginKind::Theatre ? 60 : 30));
            EXPECT_EQ(h.renderDumps(1).size(), 1u) << "the next frame tries again";
            // After refused buffers that frame restarts without a step; otherwise its steps take
            // the repulsion's scratch where self-intersection is on by default.
            const bool stepped = !buffersRefused;
            EXPECT_EQ(copy.live(), 6 + (stepped && h.kind != PluginKind::Theatre ? 1 : 0));
        }
        EXPECT_EQ(copy.live(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, RenderLifecycle, ::testing::ValuesIn(kAllPluginKinds),
                         [](const auto &info) { return std::string(pluginKindName(info.param)); });

}  // namespace
}  // namespace velumo::test
