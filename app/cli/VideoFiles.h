// Video through the ffmpeg program: frames piped as raw RGBA (8 or 16 bits), never a shell. The
// program is looked up on PATH when needed; without it, video is an error that says so.
#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app/cli/AtomicFile.h"
#include "app/cli/ChildProcess.h"
#include "app/cli/FrameRate.h"
#include "app/cli/Image.h"

namespace velumo::cli {

enum class VideoFormat { Mp4H264, MovProRes4444 };

// .mp4 or .mov, any case.
std::optional<VideoFormat> videoFormatOf(const std::filesystem::path &path);
bool isVideoPath(const std::filesystem::path &path);
// True when an ffmpeg on PATH can encode this format (for the demo's choice of output).
bool canEncode(VideoFormat format);

// The arguments after ffmpeg's input that encode `format`: BT.709 primaries, transfer and
// matrix in video range, tagged in the file so that players and editors decode the colours as
// they were rendered, and the encoder's threads and look-ahead held to a fixed memory budget, so
// that frames in flight inside ffmpeg cannot grow with the machine's core count.
std::vector<std::string> encoderArguments(VideoFormat format, int width, int height);

// Writes frames into a temporary file beside `path`; finish() waits for the encoder and renames
// the file into place. Dropped without finish(), the file is removed.
class VideoEncoder {
  public:
    VideoEncoder(const std::filesystem::path &path, VideoFormat format, int width, int height,
                 const FrameRate &rate, int bits);
    // One frame of raw samples: red, green, blue, alpha, 8 bits or 16 bits little-endian.
    void write(std::span<const std::byte> frame);
    void finish();

  private:
    std::filesystem::path path_;
    std::unique_ptr<PendingFile> file_;
    std::optional<ChildProcess> ffmpeg_;
};

// Reads the frames of a video in order, each frame as the file holds it; asking for an earlier
// frame starts over. While the caller draws a frame, the next one is read on a thread of its own,
// so that decoding and drawing overlap as they do inside FFmpeg's own filter graphs.
class VideoDecoder {
  public:
    explicit VideoDecoder(const std::filesystem::path &path);
    VideoDecoder(const VideoDecoder &) = delete;
    VideoDecoder &operator=(const VideoDecoder &) = delete;
    ~VideoDecoder();
    int width() const { return width_; }
    int height() const { return height_; }
    // The video's own rate and its number of frames.
    FrameRate rate() const { return rate_; }
    long long frameCount() const { return frameCount_; }
    // nullopt past the last frame.
    std::optional<Image> frame(long long index);

  private:
    void restart();
    // The pipe's next frame; nullopt at its end.
    std::optional<Image> read();

    std::filesystem::path path_, ffmpeg_;
    FrameRate rate_;
    long long frameCount_ = 0;
    int width_ = 0, height_ = 0;
    bool eightBitRgb_ = false;  // piped at 8 bits, where that is exact
    long long next_ = 0;  // the frames taken from the pipe, the one being read ahead among them
    std::optional<ChildProcess> process_;
    // Frame next_ - 1, being read; after process_, so that it finishes before the pipe closes.
    std::future<std::optional<Image>> ahead_;
};

}  // namespace velumo::cli
