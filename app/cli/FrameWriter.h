// Where rendered frames go, and the threads that take them there: the render draws each frame
// into a world of the writer's pool and hands it over whole, so converting, encoding and file
// writing all overlap the rendering of the next frames and cost the render loop nothing.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/FrameRate.h"
#include "app/host/World.h"

namespace velumo::cli {

class FrameSink {
  public:
    virtual ~FrameSink() = default;
    virtual void write(long long frame, const World &world) = 0;
    // After the last frame; not after an error, so that a movie is only ever whole.
    virtual void finish() = 0;
    // How many frames may be written at once: one for a stream that needs them in order.
    virtual int parallelWrites() const { return 1; }
};

// "null:" discards; a .mp4 or .mov is one video; anything else an image sequence by extension.
// Checks the output (format, '#' field for several frames, writable folder) before returning.
std::unique_ptr<FrameSink> openFrameSink(const std::string &output, int width, int height,
                                         const FrameRate &rate, int bits, bool severalFrames);

// The most frames a writer keeps in its pool: every writing thread busy with one, two more to
// render into meanwhile, and no more than a few hundred megabytes of them. It starts with one
// writing thread, and three worlds, and adds a thread and a world whenever the render has to
// wait for a world, up to the sink's parallelWrites().
int framePoolSize(int parallelWrites, size_t frameBytes);

class FrameWriter {
  public:
    FrameWriter(std::unique_ptr<FrameSink> sink, int width, int height, BitDepth depth);
    FrameWriter(const FrameWriter &) = delete;
    FrameWriter &operator=(const FrameWriter &) = delete;
    ~FrameWriter();  // writes what was queued but leaves the sink unfinished: call finish()

    // A world to draw the next frame into, holding an earlier frame's pixels: waits while every
    // world of the pool is queued or being written. Rethrows the writers' error, if they had one.
    World take();
    // Queues the frame for writing; the world comes back to the pool once it is written.
    void push(long long frame, World world);
    // Writes what is queued, finishes the sink and rethrows the first error.
    void finish();

  private:
    void run();
    // Writes what is queued and ends the writing threads, leaving the sink as it is.
    void stopWriters();
    [[noreturn]] void stopAfterError();

    std::unique_ptr<FrameSink> sink_;
    int width_, height_;
    BitDepth depth_;
    int mostWorlds_, mostThreads_;
    int made_ = 0;  // worlds allocated, free or not
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<long long, World>> queue_;
    std::vector<World> free_;
    bool closing_ = false;
    bool finished_ = false;
    std::exception_ptr error_;
    long long errorFrame_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace velumo::cli
