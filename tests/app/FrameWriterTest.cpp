// The writer's pool of frames: every frame written once, a bounded number of worlds however
// many frames pass, writing threads added only while the writers fall behind, frames in order
// for a sink of one thread, and a writing error stops the render instead of being lost.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <set>
#include <thread>

#include "app/cli/CliError.h"
#include "app/cli/FrameWriter.h"

using namespace velumo;
using namespace velumo::cli;

namespace {

struct Record {
    std::mutex mutex;
    std::multiset<long long> frames;
    std::vector<long long> order;
    std::set<const void *> worlds;
    std::set<std::thread::id> threads;
    int writeMilliseconds = 0;
    long long failFrom = -1;  // this frame and every later one fail, this one last
};

class RecordingSink final : public FrameSink {
  public:
    RecordingSink(Record &record, int threads) : record_(record), threads_(threads) {}
    void write(long long frame, const World &world) override {
        if (record_.failFrom >= 0 && frame >= record_.failFrom) {
            if (frame == record_.failFrom)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            failOutput("cannot write frame " + std::to_string(frame));
        }
        // The frame's number was drawn into its world: the writer must get that world.
        EXPECT_EQ(world.pixel8(0, 0).red, frame % 256);
        std::this_thread::sleep_for(std::chrono::milliseconds(record_.writeMilliseconds));
        std::lock_guard lock(record_.mutex);
        record_.frames.insert(frame);
        record_.order.push_back(frame);
        record_.worlds.insert(world.layer().data);
        record_.threads.insert(std::this_thread::get_id());
    }
    void finish() override {}
    int parallelWrites() const override { return threads_; }

  private:
    Record &record_;
    int threads_;
};

}  // namespace

TEST(FrameWriter, PoolSizeFollowsTheWritersAndStaysWithinItsMemory) {
    const size_t hd = 1920 * 1080 * 4;
    EXPECT_EQ(framePoolSize(4, hd), 6);
    EXPECT_EQ(framePoolSize(1, hd), 3);
    EXPECT_EQ(framePoolSize(4, 8 * hd), 4);      // 66 MB frames: as many as 256 MB hold
    EXPECT_EQ(framePoolSize(4, 300u << 20), 2);  // still one to draw while one is written
}

TEST(FrameWriter, EveryFrameIsWrittenOnceFromABoundedPool) {
    for (int threads : {1, 3}) {
        Record record;
        FrameWriter writer(std::make_unique<RecordingSink>(record, threads), 16, 8,
                           BitDepth::Eight);
        for (long long frame = 0; frame < 40; ++frame) {
            World world = writer.take();
            world.fill(PF_Pixel{255, static_cast<A_u_char>(frame % 256), 0, 0});
            writer.push(frame, std::move(world));
        }
        writer.finish();
        std::multiset<long long> expected;
        for (long long frame = 0; frame < 40; ++frame) expected.insert(frame);
        EXPECT_EQ(record.frames, expected) << threads;
        EXPECT_LE(record.worlds.size(), size_t(framePoolSize(threads, 16 * 8 * 4))) << threads;
    }
}

TEST(FrameWriter, ThreadsAreAddedWhileWritingIsSlowerThanRendering) {
    for (int most : {1, 3}) {
        Record record;
        record.writeMilliseconds = 10;  // the loop below "renders" in no time
        FrameWriter writer(std::make_unique<RecordingSink>(record, most), 16, 8, BitDepth::Eight);
        for (long long frame = 0; frame < 12; ++frame) {
            World world = writer.take();
            world.fill(PF_Pixel{255, static_cast<A_u_char>(frame % 256), 0, 0});
            writer.push(frame, std::move(world));
        }
        writer.finish();
        EXPECT_EQ(record.threads.size(), size_t(most));
        if (most == 1) {
            std::vector<long long> inOrder(12);
            std::iota(inOrder.begin(), inOrder.end(), 0);
            EXPECT_EQ(record.order, inOrder) << "a video needs its frames in order";
        }
    }
}

// Frames written at once may all fail, the later ones first: the error the user sees is the
// earliest frame's, as it would be with one writing thread.
TEST(FrameWriter, TheEarliestWritingErrorReachesTheRenderLoop) {
    Record record;
    record.failFrom = 3;
    FrameWriter writer(std::make_unique<RecordingSink>(record, 3), 16, 8, BitDepth::Eight);
    auto renderAll = [&] {
        for (long long frame = 0; frame < 1000; ++frame) {
            World world = writer.take();
            world.fill(PF_Pixel{255, static_cast<A_u_char>(frame % 256), 0, 0});
            writer.push(frame, std::move(world));
        }
        writer.finish();
    };
    try {
        renderAll();
        ADD_FAILURE() << "the error was lost";
    } catch (const CliError &error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("cannot write frame 3"));
    }
    EXPECT_EQ(record.frames.count(3), 0u);
}
