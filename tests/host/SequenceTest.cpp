// The sequence commands of each shipped plug-in: the record's handle from setup to setdown.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/SequenceState.h"
#include "tests/host/TestHosts.h"

namespace velumo {
namespace {

// Runs each test once per plug-in kind, on a new host that has already been through global and
// parameter setup. Tests begin at the sequence commands and may leave one handle with the host,
// which TearDown disposes of.
class Sequence : public ::testing::TestWithParam<PluginKind> {
  protected:
    void SetUp() override {
        host = test::startHost(GetParam());
        ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
        ASSERT_EQ(host->paramsSetup(), PF_Err_NONE);
    }
    void TearDown() override {
        // Setdown has to come before the counts, or a handle the test left in place would be
        // reported as a leak. After a flatten the host holds none, so the command is skipped.
        if (host->sequenceHandle() != nullptr) host->sequenceSetdown();
        EXPECT_EQ(host->handles().liveCount(), 0u) << "a handle leaked";
        EXPECT_EQ(host->handles().lockBalance(), 0);
        EXPECT_TRUE(host->handles().faults().empty());
    }
    // Returns a copy, so that a later command cannot alter the snapshot. The host must hold a live
    // handle, as it is dereferenced without a check.
    std::vector<std::byte> recordBytes() {
        PF_Handle h = host->sequenceHandle();
        const auto *bytes = static_cast<const std::byte *>(*h);
        return {bytes, bytes + host->handles().sizeOf(h)};
    }
    std::unique_ptr<EffectHost> host;
};

TEST_P(Sequence, SetupGivesAnEmptyRecordOfItsOwnSize) {
    ASSERT_EQ(host->sequenceSetup(), PF_Err_NONE);
    PF_Handle h = host->sequenceHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(host->handles().isLive(h));
    EXPECT_EQ(host->handles().sizeOf(h), sizeof(SequenceRecord));
    EXPECT_EQ(host->flatSequenceSize(), static_cast<A_long>(sizeof(SequenceRecord)));
    const auto *record = static_cast<const SequenceRecord *>(*h);
    EXPECT_EQ(record->bufferBytes, 0);
    for (const void *buffer :
         {(const void *)record->initialPositions, (const void *)record->positionsA,
          (const void *)record->positionsB, (const void *)record->forces,
          (const void *)record->normals, (const void *)record->links}) {
        EXPECT_EQ(buffer, nullptr);
    }
    // Whatever setup locked to fill in the record must be unlocked again by the time it returns.
    EXPECT_EQ(host->handles().lockCount(h), 0);
}

TEST_P(Sequence, NoHandleFromTheHostGivesMinus108AndNoSequence) {
    // The injected failure has to cover two requests, one from setup and one from resetup, as both
    // are expected to return -108.
    host->failCallback(HostCallback::NewHandle, 1, PF_Err_NONE, 2);
    EXPECT_EQ(host->sequenceSetup(), -108);
    EXPECT_EQ(host->sequenceHandle(), nullptr);
    EXPECT_EQ(host->sequenceResetup(), -108);  // resetup without a handle runs setup
    EXPECT_EQ(host->sequenceHandle(), nullptr);
    // With no handle to work on, neither command may go on to lock one.
    EXPECT_EQ(host->callCount(HostCallback::LockHandle), 0);
}

TEST_P(Sequence, ResetupKeepsAHeldRecordAndCreatesAMissingOne) {
    ASSERT_EQ(host->sequenceSetup(), PF_Err_NONE);
    PF_Handle held = host->sequenceHandle();
    const std::vector<std::byte> before = recordBytes();
    ASSERT_EQ(host->sequenceResetup(), PF_Err_NONE);
    EXPECT_EQ(host->sequenceHandle(), held);
    EXPECT_EQ(recordBytes(), before);
    EXPECT_EQ(host->handles().createdCount(), 1);

    host->setSequenceHandle(nullptr);  // as after a flatten: the host holds no handle
    ASSERT_EQ(host->sequenceResetup(), PF_Err_NONE);
    EXPECT_NE(host->sequenceHandle(), nullptr);
    // The first handle is still live at this point, so the new one cannot have the same address by
    // reuse.
    EXPECT_NE(host->sequenceHandle(), held);
    EXPECT_EQ(host->handles().sizeOf(host->sequenceHandle()), sizeof(SequenceRecord));
    // Two records are live now, but TearDown disposes only of the one the host holds. The new one
    // is set down here and the first handed back; otherwise the live count would end at 1.
    host->sequenceSetdown();
    host->setSequenceHandle(held);
}

TEST_P(Sequence, FlattenAndSetdownDisposeTheHandleOnce) {
    for (PF_Cmd last : {PF_Cmd_SEQUENCE_FLATTEN, PF_Cmd_SEQUENCE_SETDOWN}) {
        ASSERT_EQ(host->sequenceSetup(), PF_Err_NONE);
        PF_Handle h = host->sequenceHandle();
        // The count runs on over both passes, so each pass compares with its own starting value: 0
        // to 1, then 1 to 2.
        const int disposed = host->handles().disposedCount();
        EXPECT_EQ(host->send(last), PF_Err_NONE);
        // From here h only serves as a key for the lookup; its memory is gone and must not be
        // read.
        EXPECT_FALSE(host->handles().isLive(h)) << "command " << last;
        EXPECT_EQ(host->handles().disposedCount(), disposed + 1) << "command " << last;
        EXPECT_EQ(host->sequenceHandle(), nullptr) << "command " << last;
        EXPECT_EQ(host->lastOutData().sequence_data, nullptr);
    }
    // Flatten, then resetup: a fresh empty record.
    ASSERT_EQ(host->sequenceSetup(), PF_Err_NONE);
    ASSERT_EQ(host->sequenceFlatten(), PF_Err_NONE);
    ASSERT_EQ(host->sequenceResetup(), PF_Err_NONE);
    ASSERT_NE(host->sequenceHandle(), nullptr);
    EXPECT_EQ(static_cast<const SequenceRecord *>(*host->sequenceHandle())->bufferBytes, 0);
}

TEST_P(Sequence, SetdownWithoutAHandleTouchesNothing) {
    for (PF_Cmd cmd : {PF_Cmd_SEQUENCE_SETDOWN, PF_Cmd_SEQUENCE_FLATTEN}) {
        PF_InData in = host->makeInData(0);
        PF_OutData out;
        // The fill pattern makes a write to any field visible in the comparison below, even a
        // write of zero.
        std::memset(&out, 0x5A, sizeof out);
        out.sequence_data = nullptr;
        const PF_OutData before = out;
        ParamList params = host->paramsAt(0);
        // Calls the entry with records owned by the test instead of using send, so the output
        // record can be compared afterwards.
        EXPECT_EQ(host->invoke(cmd, in, out, params.data(), nullptr, nullptr), PF_Err_NONE);
        EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
    }
    EXPECT_EQ(host->callCount(HostCallback::LockHandle), 0);
    EXPECT_EQ(host->handles().disposedCount(), 0);
}

// GoogleTest requires these names to be unique and made of letters, digits or underscores, so
// pluginKindName has to return such names.
INSTANTIATE_TEST_SUITE_P(Shipped, Sequence, ::testing::ValuesIn(kAllPluginKinds),
                         [](const auto &info) { return std::string(pluginKindName(info.param)); });

}  // namespace
}  // namespace velumo
