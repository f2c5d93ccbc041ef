// The host's callbacks as a module sees them: the probe module runs each test's script as its
// answer to a command, so every call below crosses into a loaded module and back.
#include <gtest/gtest.h>

#include <cstring>

#include "app/host/EffectEvent.h"
#include "tests/host/ProbeDefinitions.h"

namespace velumo {
namespace {

using test::declareSmallSet;
using test::fixSlider;
using test::ofType;
using test::ProbeHost;

// Checks the records a command carries and the answers the host's callbacks give, by running a
// script inside a loaded module for each command sent. Values travel both ways: the host fills the
// in data, out data and params, the script calls back through the tables in the in data, and the
// host takes over what the script leaves in the out data. The tests then read definitions,
// handles, faults and call counts from the host. Callbacks depend on the command under way, so
// several scripts make a call in the wrong place on purpose. failCallback makes chosen calls fail,
// to show that the rest go on working.
TEST(HostCallbacks, CommandRecordsCarryTimeQualityLayerAndSequence) {
    HostSettings settings;
    settings.width = 64;
    settings.height = 32;
    settings.fps = 29.97;
    settings.quality = PF_Quality_LO;
    ProbeHost probe(settings);
    World input(64, 32, BitDepth::Eight), output(64, 32, BitDepth::Eight);
    void *marker = nullptr;
    // The address of a local stands in for a handle: the script compares it and does not lock or
    // read it.
    probe.host.setSequenceHandle(&marker);
    PF_Handle stored = nullptr;

    ASSERT_EQ(probe.sendWith(
                  PF_Cmd_RENDER,
                  [&](PF_Cmd cmd, PF_InData *in, PF_OutData *out, PF_ParamDef **params,
                      PF_LayerDef *world, void *) -> PF_Err {
                      EXPECT_EQ(cmd, PF_Cmd_RENDER);
                      EXPECT_EQ(in->current_time, 7 * in->local_time_step);
                      EXPECT_EQ(in->time_step, in->local_time_step);
                      // 29.97 frames a second become whole numbers, 29970 units a second and 1000
                      // units a frame. Frame 7 is then 7000 / 29970 s, the same as 7 / 29.97.
                      EXPECT_EQ(in->time_scale, 29970u);
                      EXPECT_EQ(in->local_time_step, 1000);
                      EXPECT_EQ(in->quality, PF_Quality_LO);
                      EXPECT_EQ(in->width, 64);
                      EXPECT_EQ(in->sequence_data, &marker);
                      // The handle is given in both records, so a module that leaves the out data
                      // alone keeps its sequence.
                      EXPECT_EQ(out->sequence_data, &marker);
                      EXPECT_EQ(params[0]->u.ld.data, input.layer().data);
                      EXPECT_EQ(params[0]->u.ld.rowbytes, input.rowBytes());
                      EXPECT_EQ(world->data, output.layer().data);
                      char copy[8];
                      in->utils->ansi.strcpy(copy, "Phong");
                      EXPECT_STREQ(copy, "Phong");
                      stored = in->utils->host_new_handle(4);
                      out->sequence_data = stored;  // taken back by the host
                      return PF_Err_NONE;
                  },
                  7, &output.layer(), nullptr, &input.layer()),
              PF_Err_NONE);
    EXPECT_EQ(probe.host.sequenceHandle(), stored);
    EXPECT_DOUBLE_EQ(probe.host.secondsOfFrame(7), 7 / 29.97);

    // Worlds a plug-in would read past: never sent.
    World deep(64, 32, BitDepth::Sixteen), small(32, 32, BitDepth::Eight);
    // Here the depths differ, 8 bits out and 16 in; in the next line the output is half as wide as
    // the input. Both are refused by an exception before the module is called.
    EXPECT_THROW(probe.host.render(0, output, deep), std::invalid_argument);
    EXPECT_THROW(probe.host.render(0, small, input), std::invalid_argument);
}

TEST(HostCallbacks, DefinitionsAreCollectedInOrderWithTheirDefaults) {
    HostSettings settings;
    settings.width = 200;
    settings.height = 80;
    ProbeHost probe(settings);
    ASSERT_EQ(declareSmallSet(probe), PF_Err_NONE);
    const auto &defs = probe.host.definitions();
    // Five declared controls and the input layer, which the host puts at index 0 itself. The
    // reported number of parameters counts that layer too.
    ASSERT_EQ(defs.size(), 6u);
    EXPECT_EQ(defs[0].param_type, PF_Param_LAYER);
    EXPECT_STREQ(defs[1].name, "Speed");
    EXPECT_STREQ(defs[2].u.pd.namesptr, "A|B|C");
    EXPECT_EQ(probe.host.reportedNumParams(), 6);
    // Without keyframes valueAt gives the default: 0x28000 is 2.5 in 16.16.
    EXPECT_EQ(probe.host.valueAt(1, 0).scalar, 0x28000);
    EXPECT_EQ(probe.host.valueAt(2, 0).scalar, 2);
    EXPECT_EQ(probe.host.valueAt(3, 0).x, 100 << 16);  // 50 % of 200 pixels
    EXPECT_EQ(probe.host.valueAt(3, 0).y, 20 << 16);   // 25 % of 80
    EXPECT_EQ(probe.host.valueAt(5, 0).scalar, 1);
    EXPECT_TRUE(probe.host.callbackFaults().empty());

    // A control the user folded away is delivered with the collapsed flag, and only that one.
    probe.host.setCollapsed(2, true);
    // Sends a fresh command on each call and reads the flags both ways a module can get them: from
    // params[] and from a checked-out copy. The order is control 1, control 2, then the copy of
    // control 2.
    const auto flagsSeen = [&] {
        std::vector<A_long> seen;
        probe.sendWith(PF_Cmd_EVENT,
                       [&](PF_Cmd, PF_InData *in, PF_OutData *, PF_ParamDef **params, PF_LayerDef *,
                           void *) -> PF_Err {
                           PF_ParamDef p;
                           in->inter.checkout_param(in->effect_ref, 2, 0, 1, 1, &p);
                           in->inter.checkin_param(in->effect_ref, &p);
                           seen = {params[1]->flags, params[2]->flags, p.flags};
                           return PF_Err_NONE;
                       });
        return seen;
    };
    const A_long collapsed = PF_ParamFlag_COLLAPSE_TWIRLY;
    EXPECT_EQ(flagsSeen(), (std::vector<A_long>{0, collapsed, collapsed}));
    // Unfolding must clear the flag again, in params[] and in the copy.
    probe.host.setCollapsed(2, false);
    EXPECT_EQ(flagsSeen(), (std::vector<A_long>{0, 0, 0}));
}

TEST(HostCallbacks, AddParamRefusesWhatAHostRefusesAndAddsNothing) {
    ProbeHost probe;
    struct Outcome {
        PF_Err err;
        std::size_t count;
    };
    // Each attempt is a params setup of its own. The definition is taken by value because
    // add_param wants a pointer it may write through.
    const auto attempt = [&](PF_ParamIndex index, PF_ParamDef def) {
        Outcome outcome{};
        probe.sendWith(PF_Cmd_PARAMS_SETUP, [&](PROBE_ARGS) -> PF_Err {
            // This row takes index 1, so for the row under test 2 is the next free index and 1 is
            // taken. An index of -1 appends.
            PF_ParamDef first = fixSlider("First", 0);
            EXPECT_EQ(in->inter.add_param(in->effect_ref, -1, &first), PF_Err_NONE);
            outcome.err = in->inter.add_param(in->effect_ref, index, &def);
            return PF_Err_NONE;
        });
        // Leaves out the input layer at index 0, so the count covers declared rows.
        outcome.count = probe.host.definitions().size() - 1;
        return outcome;
    };
    PF_ParamDef badRange = fixSlider("Bad", 0);
    // One above the maximum is the smallest step that makes the range inconsistent.
    badRange.u.fd.valid_min = badRange.u.fd.valid_max + 1;

    struct Case {
        const char *what;
        PF_ParamIndex index;
        PF_ParamDef def;
        PF_Err expected;
    } cases[] = {
        {"append", -1, fixSlider("Second", 0), PF_Err_NONE},
        {"the next index", 2, fixSlider("Second", 0), PF_Err_NONE},
        {"an index past the next", 3, fixSlider("Second", 0), PF_Err_INVALID_INDEX},
        {"an index already taken", 1, fixSlider("Second", 0), PF_Err_INVALID_INDEX},
        {"inconsistent ranges", -1, badRange, PF_Err_BAD_CALLBACK_PARAM},
        {"a group end without a start", -1, ofType(PF_Param_GROUP_END, ""),
         PF_Err_BAD_CALLBACK_PARAM},
        {"an unknown type", -1, ofType(static_cast<PF_ParamType>(15), "X"),
         PF_Err_UNRECOGNIZED_PARAM_TYPE},
    };
    for (const Case &c : cases) {
        const Outcome outcome = attempt(c.index, c.def);
        EXPECT_EQ(outcome.err, c.expected) << c.what;
        // Two rows if the second was accepted, one if it was refused. All cases share one host, so
        // this also shows that a new params setup starts the list over.
        EXPECT_EQ(outcome.count, c.expected == PF_Err_NONE ? 2u : 1u) << c.what;
    }

    // Outside params setup nothing is added either.
    probe.sendWith(PF_Cmd_SEQUENCE_SETUP, [](PROBE_ARGS) -> PF_Err {
        PF_ParamDef late = fixSlider("Late", 0);
        EXPECT_EQ(in->inter.add_param(in->effect_ref, -1, &late), PF_Err_INVALID_CALLBACK);
        PF_CustomUIInfo ui{};
        EXPECT_EQ(in->inter.register_ui(in->effect_ref, &ui), PF_Err_INVALID_CALLBACK);
        return PF_Err_NONE;
    });
    // The input layer and "First" from the last attempt, whose second row was refused; the late
    // row neither joined them nor cleared them.
    EXPECT_EQ(probe.host.definitions().size(), 2u);
    EXPECT_FALSE(probe.host.callbackFaults().empty());
}

TEST(HostCallbacks, AFailingCallbackFailsAtTheChosenCallOnly) {
    ProbeHost probe;
    // Arms the third call, with no length given, so a single call fails.
    probe.host.failCallback(HostCallback::AddParam, 3, PF_Err_OUT_OF_MEMORY);
    std::vector<PF_Err> results;
    probe.sendWith(PF_Cmd_PARAMS_SETUP, [&](PROBE_ARGS) -> PF_Err {
        for (int i = 0; i < 5; ++i) {
            PF_ParamDef def = fixSlider("Row", 0);
            results.push_back(in->inter.add_param(in->effect_ref, -1, &def));
        }
        return PF_Err_NONE;
    });
    // The loop goes on after the error, so the last two zeros show that the host recovers by
    // itself.
    EXPECT_EQ(results, (std::vector<PF_Err>{0, 0, PF_Err_OUT_OF_MEMORY, 0, 0}));
    EXPECT_EQ(probe.host.definitions().size(), 5u);  // the input layer and four rows
    // The failed call is counted as well: five calls, four rows.
    EXPECT_EQ(probe.host.callCount(HostCallback::AddParam), 5);

    // The last argument makes two calls in a row fail, starting with the first. host_new_handle
    // has no error code to return, so a null handle is the whole sign of failure.
    probe.host.failCallback(HostCallback::NewHandle, 1, PF_Err_NONE, 2);
    probe.sendWith(PF_Cmd_SEQUENCE_SETUP, [](PROBE_ARGS) -> PF_Err {
        EXPECT_EQ(in->utils->host_new_handle(16), nullptr);
        EXPECT_EQ(in->utils->host_new_handle(16), nullptr);
        PF_Handle h = in->utils->host_new_handle(16);
        EXPECT_NE(h, nullptr);
        in->utils->host_dispose_handle(h);
        return PF_Err_NONE;
    });
    // Just the third request made a block; the two failed ones are not booked as created, and
    // disposing does not lower this figure.
    EXPECT_EQ(probe.host.handles().createdCount(), 1);
}

TEST(HostCallbacks, HandlesAreBookedThroughTheModule) {
    ProbeHost probe;
    PF_Handle kept = nullptr;
    probe.sendWith(PF_Cmd_SEQUENCE_SETUP, [&](PROBE_ARGS) -> PF_Err {
        // Left alive on purpose, so that its contents and size can be read after the command has
        // ended.
        kept = in->utils->host_new_handle(24);
        auto *bytes = static_cast<char *>(in->utils->host_lock_handle(kept));
        EXPECT_NE(bytes, nullptr);
        std::strcpy(bytes, "record");
        in->utils->host_unlock_handle(kept);
        PF_Handle temporary = in->utils->host_new_handle(8);
        in->utils->host_dispose_handle(temporary);
        in->utils->host_dispose_handle(temporary);  // a double dispose
        in->utils->host_unlock_handle(kept);        // an unlock too many
        return PF_Err_NONE;
    });
    const HandleTable &handles = probe.host.handles();
    EXPECT_EQ(handles.liveCount(), 1u);
    EXPECT_TRUE(handles.isLive(kept));
    EXPECT_EQ(handles.sizeOf(kept), 24u);
    // The handle points to the master pointer, so one dereference gives the block; the text
    // written under the lock is still there after the unlock.
    EXPECT_STREQ(static_cast<const char *>(*kept), "record");
    // The unlock too many is reported as a fault and does not push the balance to -1.
    EXPECT_EQ(handles.lockBalance(), 0);
    EXPECT_EQ(handles.faults().size(), 2u);

    // Outside a command no host is listening: nothing is created.
    const PF_InData in = probe.host.makeInData(0);
    // The callback table can be reached from here, but with no command under way a request gives
    // null. The created count stays at two, the kept and the temporary handle.
    EXPECT_EQ(in.utils->host_new_handle(8), nullptr);
    EXPECT_EQ(handles.createdCount(), 2);
}
TEST(HostCallbacks, PlatformAndPortDataComeFromTheHostAndTheEvent) {
    ProbeHost probe;
    // Just the addresses of these locals matter: they play the window, the port and a port that
    // belongs to no event.
    int window = 0, deviceContext = 0, otherPort = 0;
    probe.host.setMainWindow(&window);
    probe.sendWith(PF_Cmd_GLOBAL_SETUP, [&](PROBE_ARGS) -> PF_Err {
        void *answer = nullptr;
        EXPECT_EQ(in->utils->get_platform_data(in->effect_ref, PF_PlatData_MAIN_WND, &answer),
                  PF_Err_NONE);
        EXPECT_EQ(answer, &window);
        EXPECT_EQ(
            in->utils->get_platform_data(in->effect_ref, static_cast<PF_PlatDataID>(5), &answer),
            PF_Err_BAD_CALLBACK_PARAM);
        void *hdc = nullptr;
        EXPECT_EQ(in->utils->get_cgraf_data(in->effect_ref, &deviceContext, PF_CGrafData_HDC, &hdc),
                  PF_Err_BAD_CALLBACK_PARAM);  // not inside an event
        return PF_Err_NONE;
    });

    EffectEvent draw(PF_Event_DRAW, PF_Window_EFFECT, &deviceContext);
    // The count starts after the refused query made during global setup. So the first query in the
    // event succeeds and the second fails, though they are the host's second and third.
    probe.host.failCallback(HostCallback::GetCgrafData, 2, PF_Err_OUT_OF_MEMORY);
    probe.sendWith(
        PF_Cmd_EVENT,
        [&](PF_Cmd, PF_InData *in_data, PF_OutData *, PF_ParamDef **, PF_LayerDef *,
            void *extra) -> PF_Err {
            auto *event = static_cast<PF_EventExtra *>(extra);
            EXPECT_EQ(event, &draw.extra);
            void *hdc = nullptr;
            // The macro is not handed the in data; it finds it by the name in_data, which is why
            // this script names its parameter so.
            EXPECT_EQ(PF_GET_CGRAF_DATA(event->contextH->port, PF_CGrafData_HDC, &hdc),
                      PF_Err_NONE);
            EXPECT_EQ(hdc, &deviceContext);
            EXPECT_EQ(PF_GET_CGRAF_DATA(event->contextH->port, PF_CGrafData_HDC, &hdc),
                      PF_Err_OUT_OF_MEMORY);
            // A port other than the one the event carries is refused, even inside an event.
            EXPECT_EQ(PF_GET_CGRAF_DATA(&otherPort, PF_CGrafData_HDC, &hdc),
                      PF_Err_BAD_CALLBACK_PARAM);
            return PF_Err_NONE;
        },
        0, nullptr, &draw.extra);
    // One query from global setup and three from the event; refused and failed ones count.
    EXPECT_EQ(probe.host.callCount(HostCallback::GetCgrafData), 4);
}

}  // namespace
}  // namespace velumo
