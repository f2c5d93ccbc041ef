// Where rendered frames go, and the thread that takes them there, so that encoding and file
// writing overlap the rendering of the next frames.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/Image.h"

namespace velumo::cli {

class FrameSink {
  public:
    virtual ~FrameSink() = default;
    virtual void write(long long frame, const Image &image) = 0;
    // After the last frame (also after an error, so that finished frames are kept).
    virtual void finish() = 0;
    // How many frames may be written at once: one for a stream that needs them in order.
    virtual int parallelWrites() const { return 1; }
};

// "null:" discards; a .mp4 or .mov is one video; anything else an image sequence by extension.
// Checks the output (format, '#' field for several frames, writable folder) before returning.
std::unique_ptr<FrameSink> openFrameSink(const std::string &output, int width, int height,
                                         double fps, int bits, bool severalFrames);

class FrameWriter {
  public:
    explicit FrameWriter(std::unique_ptr<FrameSink> sink);
    FrameWriter(const FrameWriter &) = delete;
    FrameWriter &operator=(const FrameWriter &) = delete;
    ~FrameWriter();  // finishes what was queued, swallowing errors: call finish() to see them

    // Waits while the queue is full. Rethrows the writer's error, if it had one.
    void push(long long frame, Image image);
    // Writes what is queued, finishes the sink and rethrows the first error.
    void finish();

  private:
    void run();

    std::unique_ptr<FrameSink> sink_;
    size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<long long, Image>> queue_;
    bool closing_ = false;
    bool finished_ = false;
    std::exception_ptr error_;
    std::vector<std::thread> threads_;
};

}  // namespace velumo::cli
