// Keyframes given on the command line reach the plug-in through checkout_param: during the
// pre-roll of "Time dependent preview", at the past frames where the keys were set.
#include <gtest/gtest.h>

#include <map>

#include "app/cli/Controls.h"
#include "app/cli/EffectSession.h"
#include "app/cli/HostControls.h"

using namespace velumo;
using namespace velumo::cli;

// The checkout log proves which times the effect asked for and how often. valueAt then proves what
// the keys give at those same times, since the log check compares times and counts but not values.
TEST(HostKeyframes, PrerollChecksOutTheKeyedValuesAtPastFrames) {
    HostSettings settings;
    settings.width = 64;
    settings.height = 36;
    settings.fps = 25;
    settings.frameCount = 4;
    EffectSession session(PluginKind::Theatre, settings);
    RenderOptions options;
    for (const char *set : {"Time dependent preview=on", "Mesh size X=4", "Mesh size Y=4"})
        options.sets.push_back(parseSetOption(set));
    // Key times count in frames here: 0 at frame 0 and 4 at frame 2, so frame 1 lies halfway and
    // gives 2.
    options.keys.push_back(parseKeyOption("Folding speed=0:0,2:4"));
    // A single key sits at frame 1, so frame 0 comes before it and frame 2 after it. The
    // lower-case name without the trailing space must still reach the control looked up below as
    // "Motion speed ".
    options.keys.push_back(parseKeyOption("motion speed=1:-2"));
    EffectHost &host = session.host();
    applyControls(gatherControls(options, session, LayerSize{64, 36}), host);
    const int folding = findControl(session.definitions(), "Folding speed", "theatre");
    const int motion = findControl(session.definitions(), "Motion speed ", "theatre");

    ASSERT_EQ(host.sequenceSetup(), PF_Err_NONE);
    World output(64, 36, BitDepth::Eight), input(64, 36, BitDepth::Eight);
    // Whatever sequenceSetup checked out is dropped here, so the counts below belong to the one
    // render call.
    host.clearCheckLogs();
    ASSERT_EQ(host.render(3, output, input), PF_Err_NONE);

    // Steps 4k to 4k + 3 read the values at frame k, for k = 0, 1, 2.
    std::map<A_long, int> foldingTimes, motionTimes;
    for (const CheckoutRecord &record : host.checkouts()) {
        if (record.index == folding) ++foldingTimes[record.whatTime];
        if (record.index == motion) ++motionTimes[record.whatTime];
        if (record.index == folding || record.index == motion) {
            EXPECT_EQ(record.timeStep, host.timeStep());
            EXPECT_EQ(record.timeScale, host.timeScale());
            EXPECT_EQ(record.result, PF_Err_NONE);
        }
    }
    // The maps must match exactly: a checkout of either control at another time, frame 3 included,
    // fails the test just as a missing one does.
    const std::map<A_long, int> expected{
        {host.timeOfFrame(0), 4}, {host.timeOfFrame(1), 4}, {host.timeOfFrame(2), 4}};
    EXPECT_EQ(foldingTimes, expected);
    EXPECT_EQ(motionTimes, expected);
    for (A_long k = 0; k < 3; ++k) {
        const double at = host.secondsOfFrame(k);
        // Values are 16.16 fixed point, so 65536 is 1.0: frame 1 must give 2 * 65536 = 131072 and
        // frame 2 must give 262144.
        EXPECT_EQ(host.valueAt(folding, at).scalar, k * 2 * 65536) << "frame " << k;
        EXPECT_EQ(host.valueAt(motion, at).scalar, -2 * 65536) << "frame " << k;  // held
    }
    EXPECT_EQ(host.sequenceSetdown(), PF_Err_NONE);
}
