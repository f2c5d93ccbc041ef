// Check-out and check-in of parameters from inside a loaded module: values at any time, layers,
// the logs, and the mistakes a host answers and flags.
#include <gtest/gtest.h>

#include "tests/host/ProbeDefinitions.h"

namespace velumo {
namespace {

using test::declareSmallSet;
using test::ProbeHost;

// Runs scripts inside a loaded probe module that check parameters out and in while it answers a
// render command, then compares what the host recorded. The small set they use has an input layer
// at index 0, a slider at 1, a popup at 2, a point at 3 and a layer at 4. sendWith returns after
// the script has run, so the checks below it see the finished logs, fault list and count of
// outstanding checkouts. Expected log positions follow the order of calls in the script, so adding
// or moving a call there shifts them.
TEST(HostCheckout, CheckoutGivesEveryParameterAtTheAskedTime) {
    HostSettings settings;
    settings.width = 100;
    settings.height = 100;
    ProbeHost probe(settings);
    ASSERT_EQ(declareSmallSet(probe), PF_Err_NONE);
    EffectHost &host = probe.host;
    // Speed 0 at frame 0 to 10.0 at frame 4; the popup goes to 3 at frame 2.
    host.setKeyframes(1, {{host.secondsOfFrame(0), {0}}, {host.secondsOfFrame(4), {10 << 16}}});
    host.setKeyframes(2, {{host.secondsOfFrame(0), {1}}, {host.secondsOfFrame(2), {3}}});
    World texture(8, 8, BitDepth::Eight);
    std::vector<std::pair<PF_ParamIndex, double>> asked;
    // Answers for the layer at index 4 and notes each request. Before frame 2 it returns no layer,
    // which the module sees as a checkout that succeeds with null data.
    host.setLayerProvider([&](PF_ParamIndex index, double seconds) -> std::optional<PF_LayerDef> {
        asked.emplace_back(index, seconds);
        if (seconds < host.secondsOfFrame(2)) return std::nullopt;
        return texture.layer();
    });

    probe.sendWith(
        PF_Cmd_RENDER,
        [&](PF_Cmd, PF_InData *in, PF_OutData *, PF_ParamDef **params, PF_LayerDef *,
            void *) -> PF_Err {
            // params[] carries the values at the command's time, frame 3.
            EXPECT_EQ(params[1]->u.fd.value, 0x78000);
            // Frame 3 lies past the popup's last key at frame 2, so that key's value holds. The
            // slider check above is a blend: 10.0 * 3 / 4 = 7.5, which is 0x78000 in 16.16.
            EXPECT_EQ(params[2]->u.pd.value, 3);
            const A_long step = in->local_time_step;
            PF_ParamDef p;
            // The command is sent for frame 3, yet frames before and after it can be asked for
            // too.
            for (A_long frame = 0; frame <= 4; ++frame) {
                EXPECT_EQ(in->inter.checkout_param(in->effect_ref, 1, frame * step, step,
                                                   in->time_scale, &p),
                          PF_Err_NONE);
                EXPECT_EQ(p.u.fd.value, frame * (10 << 16) / 4);
                EXPECT_EQ(p.u.fd.valid_max, 1000 << 16);  // the whole definition comes along
                in->inter.checkin_param(in->effect_ref, &p);
            }
            // Half-way between frames, through another time scale.
            in->inter.checkout_param(in->effect_ref, 1, 3, 2, 2 * 25, &p);  // 1.5 frames at 25 fps
            // Time 3 at scale 50 is 0.06 s, or 1.5 frames; 10.0 * 1.5 / 4 = 3.75, which is
            // 0x3C000.
            EXPECT_EQ(p.u.fd.value, 0x3C000);
            in->inter.checkin_param(in->effect_ref, &p);
            // A popup does not blend: just short of frame 2 it still gives the key from frame 0.
            in->inter.checkout_param(in->effect_ref, 2, step * 19 / 10, step, in->time_scale, &p);
            EXPECT_EQ(p.u.pd.value, 1);  // held until its next key
            EXPECT_STREQ(p.u.pd.namesptr, "A|B|C");
            in->inter.checkin_param(in->effect_ref, &p);
            in->inter.checkout_param(in->effect_ref, 3, 0, step, in->time_scale, &p);
            // The point's default is a percentage of the layer: 50 % of the 100 pixels set above.
            EXPECT_EQ(p.u.td.x_value, 50 << 16);
            in->inter.checkin_param(in->effect_ref, &p);

            // Two records of the same parameter are out at once, so the second checkout must leave
            // the first one usable.
            PF_ParamDef early, late;
            EXPECT_EQ(
                in->inter.checkout_param(in->effect_ref, 4, step, step, in->time_scale, &early),
                PF_Err_NONE);
            EXPECT_EQ(early.u.ld.data, nullptr);  // no layer chosen then
            EXPECT_EQ(
                in->inter.checkout_param(in->effect_ref, 4, 2 * step, step, in->time_scale, &late),
                PF_Err_NONE);
            EXPECT_EQ(late.u.ld.data, texture.layer().data);
            EXPECT_EQ(late.u.ld.rowbytes, texture.rowBytes());
            // Returned in the opposite order to show that matching does not depend on first out,
            // first in. The record without a layer has to be returned as well.
            in->inter.checkin_param(in->effect_ref, &late);
            in->inter.checkin_param(in->effect_ref, &early);
            return PF_Err_NONE;
        },
        3);

    // Just the two explicit checkouts reach the provider; filling params[] for the command does
    // not ask it.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].first, 4);
    EXPECT_DOUBLE_EQ(asked[1].second, host.secondsOfFrame(2));
    const auto &log = host.checkouts();
    // Five from the frame loop, one half-way, one popup, one point and two layers make ten.
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log[2].index, 1);
    // The log keeps time and scale as the module passed them, which is why entry 5 shows 50 and
    // not the host's own scale.
    EXPECT_EQ(log[2].whatTime, 2 * host.timeStep());
    EXPECT_EQ(log[2].timeScale, host.timeScale());
    EXPECT_EQ(log[5].timeScale, 50u);
    EXPECT_EQ(host.checkins().size(), 10u);
    EXPECT_EQ(host.outstandingCheckouts(), 0);
    for (const CheckinRecord &c : host.checkins()) EXPECT_TRUE(c.matched);
    EXPECT_EQ(host.checkins()[8].index, 4);
}

TEST(HostCheckout, CheckoutAndCheckinMistakesAreAnsweredAndFlagged) {
    ProbeHost probe;
    ASSERT_EQ(declareSmallSet(probe), PF_Err_NONE);
    EffectHost &host = probe.host;
    World input(4, 4, BitDepth::Sixteen);
    // Refused calls count too: the two bad indices below are calls one and two, so the first
    // checkout of index 1 is the third.
    host.failCallback(HostCallback::CheckoutParam, 3, PF_Err_OUT_OF_MEMORY);
    probe.sendWith(
        PF_Cmd_RENDER,
        [&](PF_Cmd, PF_InData *in, PF_OutData *, PF_ParamDef **, PF_LayerDef *, void *) -> PF_Err {
            PF_ParamDef p, never, input0;
            const auto checkout = [&](PF_ParamIndex index, PF_ParamDef *param) {
                return in->inter.checkout_param(in->effect_ref, index, 0, in->local_time_step,
                                                in->time_scale, param);
            };
            // The set ends at index 5, so 6 is the first index past it.
            EXPECT_EQ(checkout(6, &p), PF_Err_INVALID_INDEX);
            EXPECT_EQ(checkout(-1, &p), PF_Err_INVALID_INDEX);
            EXPECT_EQ(checkout(1, &p), PF_Err_OUT_OF_MEMORY);  // the seam
            EXPECT_EQ(in->inter.checkout_param(in->effect_ref, 1, 0, 1, 0, &p),
                      PF_Err_BAD_CALLBACK_PARAM);          // no time scale
            EXPECT_EQ(checkout(0, &input0), PF_Err_NONE);  // the input layer itself
            EXPECT_EQ(input0.u.ld.data, input.layer().data);
            // A check-in without a checkout still answers no error; the mistake shows up in the
            // record's matched flag.
            EXPECT_EQ(in->inter.checkin_param(in->effect_ref, &never), PF_Err_NONE);
            EXPECT_EQ(checkout(1, &p), PF_Err_NONE);  // checked out, never checked in
            EXPECT_EQ(in->inter.checkout_param(reinterpret_cast<PF_ProgPtr>(&p), 1, 0, 1, 1, &p),
                      PF_Err_INVALID_CALLBACK);  // someone else's effect_ref
            return PF_Err_NONE;
        },
        0, nullptr, nullptr, &input.layer());

    const auto &log = host.checkouts();
    // Seven checkouts are made but six are logged: the one with a foreign effect_ref is turned
    // away without an entry.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].result, PF_Err_INVALID_INDEX);
    EXPECT_EQ(log[2].result, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(log[4].result, PF_Err_NONE);
    ASSERT_EQ(host.checkins().size(), 1u);
    EXPECT_FALSE(host.checkins()[0].matched);
    // Failed checkouts leave nothing to return, so just the two that succeeded count.
    EXPECT_EQ(host.outstandingCheckouts(), 2);  // index 0 and index 1
    EXPECT_NE(host.callbackFaults().back().find("2 parameters still checked out"),
              std::string::npos);
}

TEST(HostCheckout, WithoutLogsCheckoutStillAnswersAndMismatchesAreStillReported) {
    HostSettings settings;
    settings.keepCheckLogs = false;
    ProbeHost probe(settings);
    ASSERT_EQ(declareSmallSet(probe), PF_Err_NONE);
    probe.sendWith(PF_Cmd_RENDER, [](PROBE_ARGS) -> PF_Err {
        PF_ParamDef p, stranger;
        EXPECT_EQ(in->inter.checkout_param(in->effect_ref, 1, 0, 1, 1, &p), PF_Err_NONE);
        // Without keyframes the slider gives its default, 2.5 in 16.16.
        EXPECT_EQ(p.u.fd.value, 0x28000);
        in->inter.checkin_param(in->effect_ref, &p);
        in->inter.checkin_param(in->effect_ref, &stranger);
        return PF_Err_NONE;
    });
    EXPECT_TRUE(probe.host.checkouts().empty());
    EXPECT_TRUE(probe.host.checkins().empty());
    // The stray check-in must not pull the count below zero, and the count works without the logs.
    EXPECT_EQ(probe.host.outstandingCheckouts(), 0);
    ASSERT_EQ(probe.host.callbackFaults().size(), 1u);
    EXPECT_NE(probe.host.callbackFaults()[0].find("not checked out"), std::string::npos);
}

}  // namespace
}  // namespace velumo
