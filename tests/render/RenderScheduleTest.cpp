// How far each render advances the cloth, observed through `main` in the mesh Vexel3D receives.
#include "tests/render/RenderHarness.h"

namespace velumo::test {
namespace {

class RenderSchedule : public ::testing::TestWithParam<PluginKind> {};

// With the preview off every nonzero frame runs four more steps, whatever frame it is; with it
// on, frame F is 4F steps from the placed cloth. Constant parameters make the two agree bit for
// bit.
TEST_P(RenderSchedule, FramesFiveFiveThreeAreFourEightTwelveStepsPastTheRestart) {
    RenderHarness continued(GetParam());
    const SceneDump placed = continued.render(0);
    const SceneDump a = continued.render(5), b = continued.render(5), c = continued.render(3);

    RenderHarness preroll(GetParam());
    preroll.set(preroll.ix.timeDependentPreview, 1);
    EXPECT_TRUE(sameCloth(preroll.render(0), placed));
    EXPECT_TRUE(sameCloth(preroll.render(1), a));
    EXPECT_TRUE(sameCloth(preroll.render(2), b));
    EXPECT_TRUE(sameCloth(preroll.render(3), c));
    EXPECT_FALSE(sameCloth(a, placed)) << "the cloth should move under gravity";
    EXPECT_FALSE(sameCloth(b, a));
}

TEST_P(RenderSchedule, FramesInOrderMatchTheLastFrameAloneWithThePreview) {
    constexpr int kLast = 6;
    RenderHarness inOrder(GetParam());
    SceneDump last;
    for (int frame = 0; frame <= kLast; ++frame) last = inOrder.render(frame);

    RenderHarness alone(GetParam());
    alone.set(alone.ix.timeDependentPreview, 1);
    EXPECT_TRUE(sameCloth(alone.render(kLast), last));
    // The preview makes a frame a function of its index: asking again changes nothing.
    EXPECT_TRUE(sameCloth(alone.render(kLast), last));
}

TEST_P(RenderSchedule, ZeroLocalTimeStepRestartsOnEveryCall) {
    RenderHarness h(GetParam());
    const SceneDump placed = h.render(0);
    h.render(1);
    for (int call = 0; call < 2; ++call) {
        const auto dumps =
            h.renderChanged(7, [](PF_InData &in, ParamList &) { in.local_time_step = 0; });
        ASSERT_EQ(dumps.size(), 1u);
        EXPECT_TRUE(sameCloth(dumps[0], placed)) << "call " << call;
    }
}

TEST_P(RenderSchedule, NegativeFrameContinuesWithoutPreviewAndRunsNoStepWithIt) {
    RenderHarness off(GetParam());
    const SceneDump placed = off.render(0);
    const SceneDump moved = off.render(-3);
    RenderHarness on(GetParam());
    on.set(on.ix.timeDependentPreview, 1);
    EXPECT_TRUE(sameCloth(on.render(1), moved));
    EXPECT_TRUE(sameCloth(on.render(-3), placed));
}

TEST_P(RenderSchedule, AGridChangeRestartsEvenAtTheSameNodeCount) {
    RenderHarness h(GetParam());
    h.set(h.ix.meshSizeX, 6);
    h.set(h.ix.meshSizeY, 6);
    h.render(0);
    h.render(1);
    h.set(h.ix.meshSizeX, 4);
    h.set(h.ix.meshSizeY, 9);
    const SceneDump switched = h.render(2);
    EXPECT_EQ(h.record().builtColumns, 4);
    EXPECT_EQ(h.record().builtRows, 9);
    const int sheets = GetParam() == PluginKind::Theatre ? 2 : 1;
    EXPECT_EQ(switched.header.triangleCount, sheets * 2 * 8 * 3);

    RenderHarness fresh(GetParam());
    fresh.set(fresh.ix.meshSizeX, 4);
    fresh.set(fresh.ix.meshSizeY, 9);
    EXPECT_TRUE(sameCloth(fresh.render(0), switched)) << "the new grid starts at rest";

    h.set(h.ix.meshSizeX, 5);  // and a plain size change too
    EXPECT_TRUE(sameCloth(h.render(3), [&] {
        RenderHarness other(GetParam());
        other.set(other.ix.meshSizeX, 5);
        other.set(other.ix.meshSizeY, 9);
        return other.render(0);
    }()));
}

INSTANTIATE_TEST_SUITE_P(Shipped, RenderSchedule, ::testing::ValuesIn(kAllPluginKinds),
                         [](const auto &info) { return std::string(pluginKindName(info.param)); });

TEST(RenderScheduleTheatre, TwoByTwoSizesTheTwoSheets) {
    RenderHarness h(PluginKind::Theatre);
    h.set(h.ix.meshSizeX, 2);
    h.set(h.ix.meshSizeY, 2);
    const SceneDump d = h.render(0);
    EXPECT_EQ(h.record().bufferBytes, 128);  // 8 nodes of 16 bytes
    EXPECT_EQ(d.header.vertexCount, 8);
    EXPECT_EQ(d.header.triangleCount, 4);
}

// Steps 4k to 4k + 3 of the pre-roll use the speeds at frame k, each checked out and back in.
TEST(RenderScheduleDriven, PrerollReadsTheSpeedsAtEachEarlierFrame) {
    for (PluginKind kind : {PluginKind::Theatre, PluginKind::Tableau}) {
        RenderHarness h(kind);
        h.set(h.ix.timeDependentPreview, 1);
        h.host->clearCheckLogs();
        h.render(3);
        std::vector<A_long> motion, folding;
        for (const CheckoutRecord &c : h.host->checkouts()) {
            if (c.index == h.ix.motionSpeed) motion.push_back(c.whatTime);
            if (c.index == h.ix.foldingSpeed) folding.push_back(c.whatTime);
        }
        const A_long t = h.host->timeStep();
        const std::vector<A_long> expected = {0, 0, 0, 0, t, t, t, t, 2 * t, 2 * t, 2 * t, 2 * t};
        EXPECT_EQ(motion, expected) << pluginKindName(kind);
        EXPECT_EQ(folding, expected) << pluginKindName(kind);
        EXPECT_EQ(h.host->outstandingCheckouts(), 0);
    }
}

// A keyframed speed reaches the pre-roll: a speed that differs only at frames before the one
// rendered still changes it.
TEST(RenderScheduleDriven, KeyframedSpeedAtEarlierFramesChangesThePreroll) {
    RenderHarness plain(PluginKind::Tableau), keyed(PluginKind::Tableau);
    for (RenderHarness *h : {&plain, &keyed}) h->set(h->ix.timeDependentPreview, 1);
    ParamValue fast, still;
    fast.scalar = fixed(8);
    still.scalar = 0;
    keyed.host->setKeyframes(keyed.ix.motionSpeed,
                             {{0.0, fast}, {keyed.host->secondsOfFrame(1), still}});
    EXPECT_FALSE(sameCloth(plain.render(3), keyed.render(3)));
}

}  // namespace
}  // namespace velumo::test
