// Every page allocation of a short sequence refused in turn, through the host and `main`: each
// frame returns, a frame that lost an allocation says so and shows the input layer as it came,
// the page count falls back to what the sequence record holds, handles balance, and the frames
// after it draw again.
#include <cstring>

#include "tests/reliability/SamePixels.h"
#include "tests/render/ModuleCopy.h"

namespace velumo::test {
namespace {

struct Frame {
    A_long index;
    int columns;  // a change of grid reallocates the simulation buffers
};
// A restart, a continuation, then a restart on a new grid.
constexpr Frame kSequence[] = {{0, 6}, {1, 6}, {2, 7}};
constexpr int kRows = 5;

struct Case {
    PluginKind kind;
    BitDepth depth;
};

std::string caseName(const Case &c) {
    return std::string(pluginKindName(c.kind)) + (c.depth == BitDepth::Eight ? "8" : "16");
}
void PrintTo(const Case &c, std::ostream *os) {
    *os << caseName(c);
}

// The module's pages that may outlive a frame: the six simulation buffers, while the record has
// them.
long pagesTheRecordHolds(const RenderHarness &h) {
    return h.record().bufferBytes > 0 ? 6 : 0;
}

class AllocationFailure : public testing::TestWithParam<Case> {
  protected:
    // Runs the sequence on a fresh module copy with allocation `failAt` refused (0: none) and
    // returns how many allocations it asked for.
    long runSequence(long failAt) {
        const Case c = GetParam();
        ModuleCopy copy(c.kind, "refuse" + std::to_string(failAt));
        copy.arm(failAt);
        long asked = 0;
        {
            RenderHarness h(c.kind, 24, 16, c.depth, copy.path());
            World layer(5, 4, c.depth);
            giveEveryTextureLayer(h, layer);
            // The repulsion's scratch memory outlives frames and its refusal only slows a step
            // (the exact all-pairs sweep stands in); its own refusal is tested with the cloth.
            h.set(h.ix.checkSelfIntersection, 0);
            const HandleTable &handles = h.host->handles();
            for (const Frame &frame : kSequence) {
                SCOPED_TRACE(testing::Message() << "frame " << frame.index);
                h.set(h.ix.meshSizeX, frame.columns);
                h.set(h.ix.meshSizeY, kRows);
                const long before = copy.allocations();
                PF_Err answer = PF_Err_NONE;
                const auto dumps = h.renderDumpsAnswering(frame.index, answer);
                if (frame.index == 0) ModuleCopy::clearSettings();
                const bool refusedHere = before < failAt && failAt <= copy.allocations();
                EXPECT_EQ(answer, refusedHere ? PF_Err_OUT_OF_MEMORY : PF_Err_NONE);
                if (refusedHere) {
                    EXPECT_TRUE(dumps.empty());
                    EXPECT_TRUE(samePixels(h.output, h.input)) << "the input layer, unchanged";
                } else {
                    EXPECT_EQ(dumps.size(), 1u);
                }
                EXPECT_TRUE(h.output.paddingIntact());
                EXPECT_EQ(copy.live(), pagesTheRecordHolds(h));
                EXPECT_EQ(handles.liveCount(), 1u) << "the sequence handle alone";
                EXPECT_EQ(handles.lockBalance(), 0);
            }
            asked = copy.allocations();
            EXPECT_EQ(h.renderDumps(3).size(), 1u) << "a frame after the refusal draws";
            EXPECT_EQ(copy.live(), 6);
            EXPECT_EQ(h.host->sequenceSetdown(), PF_Err_NONE);
            EXPECT_EQ(copy.live(), 0);
            EXPECT_EQ(handles.liveCount(), 0u);
            EXPECT_TRUE(handles.faults().empty());
            EXPECT_TRUE(h.host->callbackFaults().empty());
        }
        ModuleCopy::clearSettings();
        return asked;
    }
};

TEST_P(AllocationFailure, EveryRefusalOfASequenceIsSurvivedWithoutALeak) {
    const long total = runSequence(0);
    // Two frames on fresh buffers (6 + 8 allocations each) and one on kept buffers (8).
    ASSERT_EQ(total, 36);
    for (long failAt = 1; failAt <= total; ++failAt) {
        SCOPED_TRACE(testing::Message() << "allocation " << failAt << " refused");
        runSequence(failAt);
        if (HasFailure()) break;  // one refusal's report is enough to read
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, AllocationFailure,
                         testing::Values(Case{PluginKind::Theatre, BitDepth::Eight},
                                         Case{PluginKind::Theatre, BitDepth::Sixteen},
                                         Case{PluginKind::Tableau, BitDepth::Eight},
                                         Case{PluginKind::Tableau, BitDepth::Sixteen},
                                         Case{PluginKind::Drape, BitDepth::Eight},
                                         Case{PluginKind::Drape, BitDepth::Sixteen}),
                         [](const auto &info) { return caseName(info.param); });

}  // namespace
}  // namespace velumo::test
