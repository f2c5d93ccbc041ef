// Two effects of one loaded plug-in rendering on two threads at once, as a host that renders two
// layers side by side does: each sequence's cloth is its own, so each gets the frames it gets
// alone.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "app/host/EffectHost.h"
#include "app/host/ShippedPlugins.h"
#include "variants/ParamSets.h"

namespace velumo::test {
namespace {

constexpr int kWidth = 64, kHeight = 48;

// One applied theatre effect, self-intersection on, under a host of its own; the module is loaded
// once for all of them. Setup and setdown run on the test's thread, as a host runs them on its
// main thread; only the renders go to other threads.
class TheatreSequence {
  public:
    TheatreSequence(int columns, int rows)
        : host_(loadPluginOrThrow(shippedPluginPath(PluginKind::Theatre)), settings()),
          input_(kWidth, kHeight, BitDepth::Eight),
          output_(kWidth, kHeight, BitDepth::Eight) {
        EXPECT_EQ(host_.globalSetup(), PF_Err_NONE);
        EXPECT_EQ(host_.paramsSetup(), PF_Err_NONE);
        EXPECT_EQ(host_.sequenceSetup(), PF_Err_NONE);
        set(kTheatreIndices.meshSizeX, columns);
        set(kTheatreIndices.meshSizeY, rows);
        set(kTheatreIndices.checkSelfIntersection, 1);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                input_.pixel8(x, y) = PF_Pixel{255, std::uint8_t(4 * x), std::uint8_t(5 * y), 90};
    }
    ~TheatreSequence() {
        host_.sequenceSetdown();
        host_.globalSetdown();
    }

    // Frames 0 to `frames` - 1 in order, each frame's pixels one after another.
    std::vector<std::uint8_t> render(int frames) {
        std::vector<std::uint8_t> pixels;
        for (int frame = 0; frame < frames; ++frame) {
            EXPECT_EQ(host_.render(frame, output_, input_), PF_Err_NONE) << "frame " << frame;
            for (int y = 0; y < kHeight; ++y) {
                const auto row = output_.row8(y);
                const auto *bytes = reinterpret_cast<const std::uint8_t *>(row.data());
                pixels.insert(pixels.end(), bytes, bytes + row.size_bytes());
            }
        }
        return pixels;
    }

  private:
    static HostSettings settings() {
        HostSettings s;
        s.width = kWidth;
        s.height = kHeight;
        return s;
    }
    void set(int index, A_long value) {
        ParamValue v;
        v.scalar = value;
        host_.setValue(index, v);
    }

    EffectHost host_;
    World input_, output_;
};

TEST(ConcurrentRender, TwoTheatresWithSelfIntersectionOnTwoThreadsRenderAsAlone) {
    // Grids of other sizes, so that a repulsion scratch or list shared between them would be
    // too small for one or stale for the other.
    constexpr int frames = 24;
    std::vector<std::uint8_t> smallAlone, largeAlone;
    {
        TheatreSequence small(20, 26), large(40, 40);
        smallAlone = small.render(frames);
        largeAlone = large.render(frames);
    }
    ASSERT_FALSE(smallAlone.empty());
    ASSERT_NE(smallAlone, largeAlone);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TheatreSequence small(20, 26), large(40, 40);
        std::vector<std::uint8_t> smallTogether, largeTogether;
        std::thread other([&] { smallTogether = small.render(frames); });
        largeTogether = large.render(frames);
        other.join();
        EXPECT_TRUE(smallTogether == smallAlone);
        EXPECT_TRUE(largeTogether == largeAlone);
    }
}

}  // namespace
}  // namespace velumo::test
