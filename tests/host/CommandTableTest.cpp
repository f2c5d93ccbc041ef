// The command table of each shipped plug-in, reached through its entry point.
#include <gtest/gtest.h>

#include <cstring>

#include "app/host/EffectEvent.h"
#include "tests/host/DialogCloser.h"
#include "tests/host/TestHosts.h"

namespace velumo {
namespace {

// Drives each shipped plug-in through its entry point and checks what it answers to every command
// code a host might send, known or not. Each test runs once per plug-in kind, on hosts it starts
// itself, so no state passes from one case to the next. The setup commands go first where later
// ones rely on them, and sequence setdown comes after the commands that use the sequence handle.
// Handle counts and call counts kept by the host show whether a command left something behind or
// touched what it should not.
class CommandTable : public ::testing::TestWithParam<PluginKind> {};

TEST_P(CommandTable, GlobalSetupReportsVersionAndFlagsAndAsksForTheWindow) {
    auto host = test::startHost(GetParam());
    ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
    EXPECT_EQ(host->pluginVersion(), 0x80600u);
    EXPECT_EQ(host->outFlags(), 0x6008454);
    EXPECT_EQ(host->callCount(HostCallback::GetPlatformData), 1);
    EXPECT_EQ(host->lastOutData().global_data, nullptr);  // no global data handle
    EXPECT_EQ(host->handles().createdCount(), 0);

    // A failing window query changes nothing of the answer.
    auto second = test::startHost(GetParam());
    // A new host is needed, since the first one has already made its window query. Setup must
    // answer the same version of the flags even when the query fails.
    second->failCallback(HostCallback::GetPlatformData, 1, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(second->globalSetup(), PF_Err_NONE);
    EXPECT_EQ(second->outFlags(), 0x6008454);
}

// The folder is cut from the module path by the shipped name's length; a path shorter than that
// name must leave the cut inside the path (the address sanitizer build sees any overrun).
TEST_P(CommandTable, GlobalSetupOfARenamedCopyStillAnswers) {
    // Two letters: "theatre" and "tableau" share the first, and the cases run side by side.
    const std::string letter(pluginKindName(GetParam()).substr(0, 2));
#if defined(_WIN32)
    const std::filesystem::path copy =
        std::filesystem::temp_directory_path() / ("v" + letter + ".AEX");
#else
    // For "theatre" this gives /tmp/vth.so, a different file for each kind.
    const std::filesystem::path copy = "/tmp/v" + letter + ".so";
#endif
    // Overwriting lets the test run again after an earlier run stopped before it removed its copy.
    std::filesystem::copy_file(shippedPluginPath(GetParam()), copy,
                               std::filesystem::copy_options::overwrite_existing);
    {
        // The inner block ends the host before the copy is removed, because Windows does not
        // delete a module file that is still loaded.
        EffectHost host(loadPluginOrThrow(copy));
        EXPECT_EQ(host.globalSetup(), PF_Err_NONE);
        EXPECT_EQ(host.pluginVersion(), 0x80600u);
        EXPECT_EQ(host.paramsSetup(), PF_Err_NONE);
    }
    std::filesystem::remove(copy);
}

TEST_P(CommandTable, EveryCommandCodeIsAnsweredWithNoError) {
    HostSettings settings;
    settings.width = 48;
    settings.height = 32;
    auto host = test::startHost(GetParam(), settings);
    // Both worlds have the size given in the settings and the same depth; render throws on worlds
    // that do not fit.
    World input(48, 32, BitDepth::Eight), output(48, 32, BitDepth::Eight);
    EffectEvent idle(PF_Event_IDLE);
    // In the order a host goes: setup first, so that every handler finds what it expects.
    const int codes[] = {PF_Cmd_GLOBAL_SETUP,
                         PF_Cmd_PARAMS_SETUP,
                         PF_Cmd_SEQUENCE_SETUP,
                         PF_Cmd_UNUSED_0,
                         PF_Cmd_DO_DIALOG,
                         PF_Cmd_FRAME_SETUP,
                         PF_Cmd_RENDER,
                         PF_Cmd_FRAME_SETDOWN,
                         PF_Cmd_USER_CHANGED_PARAM,
                         PF_Cmd_UPDATE_PARAMS_UI,
                         PF_Cmd_EVENT,
                         PF_Cmd_ABOUT,
                         PF_Cmd_SEQUENCE_FLATTEN,
                         PF_Cmd_SEQUENCE_RESETUP,
                         PF_Cmd_SEQUENCE_SETDOWN,
                         PF_Cmd_GLOBAL_SETDOWN,
                         16,
                         17,
                         100,
                         -1};
    for (int code : codes) {
#if defined(_WIN32)
        // Must exist before the command is sent, since a modal dialog blocks this thread until the
        // closer's own thread cancels it. Its destructor joins that thread at the end of each
        // round.
        const test::DialogCloser closer;
#endif
        const auto cmd = static_cast<PF_Cmd>(code);
        PF_Err err = PF_Err_NONE;
        // Rendering needs an input and an output world, so it goes through render; the other codes
        // carry no worlds, and just the event code carries an extra record.
        if (cmd == PF_Cmd_RENDER) {
            err = host->render(0, output, input);
        } else {
            err = host->send(cmd, 0, nullptr, cmd == PF_Cmd_EVENT ? &idle.extra : nullptr);
        }
        EXPECT_EQ(err, PF_Err_NONE) << "command " << code;
    }
    EXPECT_TRUE(output.paddingIntact());
    EXPECT_EQ(host->sequenceHandle(), nullptr);
    // Flatten and resetup may replace the sequence handle, so this shows that every handle made on
    // the way was disposed by the time setdown was over.
    EXPECT_EQ(host->handles().liveCount(), 0u);
    EXPECT_TRUE(host->handles().faults().empty());
}

TEST_P(CommandTable, DoNothingCommandsLeaveOutDataAlone) {
    auto host = test::startHost(GetParam());
    ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
    ASSERT_EQ(host->paramsSetup(), PF_Err_NONE);
    ASSERT_EQ(host->sequenceSetup(), PF_Err_NONE);
    const int codes[] = {PF_Cmd_UNUSED_0,
                         PF_Cmd_GLOBAL_SETDOWN,
                         PF_Cmd_DO_DIALOG,
                         PF_Cmd_FRAME_SETUP,
                         PF_Cmd_FRAME_SETDOWN,
                         PF_Cmd_USER_CHANGED_PARAM,
                         PF_Cmd_UPDATE_PARAMS_UI,
                         16,
                         100,
                         0x7FFFFFFF};
    for (int code : codes) {
        PF_InData in = host->makeInData(3);
        PF_OutData out;
        // The fill pattern makes a stray write visible, even a write of zero, which a cleared
        // record would hide. The real sequence handle is put back on top of it so that the record
        // still carries a valid one.
        std::memset(&out, 0x5A, sizeof out);
        out.sequence_data = host->sequenceHandle();
        const PF_OutData before = out;
        ParamList params = host->paramsAt(3);
        // Taken before the call, because setup may already have locked the handle; the count must
        // not grow during the command.
        const int locks = host->callCount(HostCallback::LockHandle);
        // invoke takes the caller's own records, so the out data can be compared afterwards byte
        // for byte.
        EXPECT_EQ(host->invoke(static_cast<PF_Cmd>(code), in, out, params.data(), nullptr, nullptr),
                  PF_Err_NONE)
            << "command " << code;
        EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0) << "command " << code;
        EXPECT_EQ(host->callCount(HostCallback::LockHandle), locks) << "command " << code;
    }
    EXPECT_EQ(host->sequenceSetdown(), PF_Err_NONE);
}

// The kind's name becomes the test's suffix; GoogleTest wants these names unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Shipped, CommandTable, ::testing::ValuesIn(kAllPluginKinds),
                         [](const auto &info) { return std::string(pluginKindName(info.param)); });

}  // namespace
}  // namespace velumo
