#include "app/cli/VideoFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/cli/CliError.h"
#include "app/cli/ImageBudget.h"
#include "app/cli/Text.h"

namespace velumo::cli {

namespace {

// Not an output or input fault: the file may be fine, the program to read or write it is missing.
std::filesystem::path requireProgram(const std::string &name, const std::string &purpose) {
    auto program = findProgram(name);
    if (!program)
        throw CliError(ExitStatus::Program, "video needs the " + name + " program to " + purpose +
                                                " it, and it is not installed (not on PATH)" +
#if defined(_WIN32)
                                                " (this build of velumo has no video support)"
#else
                                                " (Debian package ffmpeg)"
#endif
        );
    return *program;
}

// Pixel formats of 8-bit red, green and blue samples, which ffmpeg widens to 16 bits by shifts
// that miss the top (255 becomes 65532): read at 8 bits, they come in exactly.
bool isEightBitRgb(std::string_view pixelFormat) {
    static const char *const formats[] = {"rgb24", "bgr24", "rgba", "bgra", "argb", "abgr", "rgb0",
                                          "bgr0",  "0rgb",  "0bgr", "pal8", "gray", "ya8"};
    return std::find(std::begin(formats), std::end(formats), pixelFormat) != std::end(formats);
}

}  // namespace

std::vector<std::string> encoderArguments(VideoFormat format, int width, int height) {
    // What ffmpeg holds per frame in flight, measured: about 5 bytes a pixel for x264 (its
    // frames keep half-pel planes) and more for its look-ahead's analysis, 27 for one ProRes
    // frame thread.
    constexpr double kBudget = 256.0 * 1024 * 1024;
    const double pixels = static_cast<double>(width) * height;
    // The matrix for the conversion, and the same as frame properties, which the encoder and the
    // container take their tags from.
    const std::string toVideo =
        "scale=out_color_matrix=bt709:out_range=tv,format=" +
        std::string(format == VideoFormat::Mp4H264 ? "yuv420p" : "yuva444p10le") +
        ",setparams=range=tv:color_primaries=bt709:color_trc=bt709:colorspace=bt709";
    std::vector<std::string> args;
    if (format == VideoFormat::Mp4H264) {
        // 4:2:0 needs even sizes; an odd frame gets one black row or column (the caller warns).
        // Sliced threads encode one frame at a time on every core.
        const int lookahead = static_cast<int>(std::clamp(kBudget / (pixels * 12), 2.0, 20.0));
        const int bFrames = std::min(3, lookahead / 2);
        const bool odd = width % 2 || height % 2;
        args = {"-vf",
                (odd ? "pad=ceil(iw/2)*2:ceil(ih/2)*2," : "") + toVideo,
                "-c:v",
                "libx264",
                "-preset",
                "medium",
                "-crf",
                "18",
                "-x264-params",
                "sliced-threads=1:rc-lookahead=" + std::to_string(lookahead) +
                    ":bframes=" + std::to_string(bFrames),
                "-movflags",
                "+faststart"};
    } else {
        const int frameThreads = static_cast<int>(std::min(kBudget / (pixels * 27), 8.0));
        args = {"-vf", toVideo, "-c:v", "prores_ks", "-profile:v", "4444", "-vendor", "apl0"};
        // Below three frame threads, slices keep the cores busy for the memory of one frame.
        if (frameThreads >= 3)
            args.insert(args.end(), {"-threads", std::to_string(frameThreads)});
        else
            args.insert(args.end(), {"-thread_type", "slice"});
    }
    return args;
}

std::optional<VideoFormat> videoFormatOf(const std::filesystem::path &path) {
    const std::string extension = lowercase(path.extension().string());
    if (extension == ".mp4") return VideoFormat::Mp4H264;
    if (extension == ".mov") return VideoFormat::MovProRes4444;
    return std::nullopt;
}

bool isVideoPath(const std::filesystem::path &path) {
    return videoFormatOf(path).has_value();
}

bool canEncode(VideoFormat format) {
    auto ffmpeg = findProgram("ffmpeg");
    if (!ffmpeg) return false;
    auto process = ChildProcess::start(*ffmpeg, {"-hide_banner", "-loglevel", "error", "-encoders"},
                                       ChildProcess::Pipe::FromStdout);
    if (!process) return false;
    std::string listing;
    std::byte chunk[1];
    while (process->readExactly(chunk)) listing += static_cast<char>(chunk[0]);
    if (process->wait() != 0) return false;
    return listing.find(format == VideoFormat::Mp4H264 ? " libx264 " : " prores_ks ") !=
           std::string::npos;
}

VideoEncoder::VideoEncoder(const std::filesystem::path &path, VideoFormat format, int width,
                           int height, const FrameRate &rate, int bits)
    : path_(path) {
    const auto ffmpeg = requireProgram("ffmpeg", "write");
    file_ = std::make_unique<PendingFile>(path);
    std::vector<std::string> args = {
        "-hide_banner", "-loglevel",
        "error",        "-y",
        "-f",           "rawvideo",
        "-pix_fmt",     bits == 16 ? "rgba64le" : "rgba",
        "-video_size",  std::to_string(width) + "x" + std::to_string(height),
        "-framerate",   rate.text(),
        "-i",           "pipe:0",
        "-an"};
    if (format == VideoFormat::Mp4H264 && (width % 2 || height % 2))
        std::fprintf(stderr,
                     "velumo: warning: H.264 needs an even frame size; %dx%d is padded to %dx%d "
                     "with black in %s\n",
                     width, height, width + width % 2, height + height % 2, path.string().c_str());
    for (std::string &a : encoderArguments(format, width, height)) args.push_back(std::move(a));
    // "file:" keeps a name that begins with a protocol-like prefix from being read as one.
    args.push_back("file:" + file_->temporaryPath().string());
    ffmpeg_ = ChildProcess::start(ffmpeg, args, ChildProcess::Pipe::ToStdin);
    if (!ffmpeg_) failOutput("cannot start " + ffmpeg.string());
}

void VideoEncoder::write(std::span<const std::byte> frame) {
    if (!ffmpeg_->writeAll(frame)) {
        ffmpeg_->closePipe();
        ffmpeg_->wait();
        failOutput("ffmpeg stopped while writing " + path_.string() + " (see its message above)");
    }
}

void VideoEncoder::finish() {
    ffmpeg_->closePipe();
    if (ffmpeg_->wait() != 0)
        failOutput("ffmpeg could not finish " + path_.string() + " (see its message above)");
    file_->commit();
}

VideoDecoder::VideoDecoder(const std::filesystem::path &path) : path_(path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        failInput("video " + path.string() + " does not exist");
    ffmpeg_ = requireProgram("ffmpeg", "read");
    const auto ffprobe = requireProgram("ffprobe", "read");
    auto probe = ChildProcess::start(
        ffprobe,
        {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
         "stream=width,height,r_frame_rate,nb_read_packets,pix_fmt:stream_side_data="
         "rotation",
         "-of", "default=noprint_wrappers=1", "file:" + path.string()},
        ChildProcess::Pipe::FromStdout);
    std::string answer;
    std::byte c[1];
    while (probe && probe->readExactly(c)) answer += static_cast<char>(c[0]);
    const int status = probe ? probe->wait() : -1;
    // "width=W", "height=H" and, for a video shot turned, "rotation=R" in degrees.
    // "r_frame_rate=30000/1001" and "nb_read_packets=N", a packet for each frame.
    long long w = 0, h = 0, rotation = 0;
    std::optional<FrameRate> rate;
    for (const auto &line : split(trim(answer), '\n')) {
        const auto parts = split(trim(line), '=');
        if (parts.size() != 2) continue;
        const long long value = parseInteger(trim(parts[1])).value_or(0);
        if (parts[0] == "pix_fmt") eightBitRgb_ = isEightBitRgb(trim(parts[1]));
        if (parts[0] == "width") w = value;
        if (parts[0] == "height") h = value;
        if (parts[0] == "rotation") rotation = value;
        if (parts[0] == "r_frame_rate") rate = parseFrameRate(trim(parts[1]));
        if (parts[0] == "nb_read_packets") frameCount_ = value;
    }
    // ffmpeg turns such frames upright as it decodes them, so a quarter turn swaps the sides.
    if (rotation % 90 != 0)
        failInput(path.string() + ": the video is turned by " + std::to_string(rotation) +
                  " degrees, which velumo cannot read upright");
    if (rotation % 180 != 0) std::swap(w, h);
    if (status != 0) failInput(path.string() + ": not a readable video");
    if (!rate || frameCount_ < 1)
        failInput(path.string() + ": not a readable video (no frame rate or no frames)");
    rate_ = *rate;
    checkImageSize(w, h, "video " + path.string());
    width_ = static_cast<int>(w);
    height_ = static_cast<int>(h);
}

VideoDecoder::~VideoDecoder() {
    // The frames left are not wanted: ffmpeg goes first, which also ends a read ahead.
    if (process_) process_->kill();
    if (ahead_.valid()) ahead_.wait();
}

void VideoDecoder::restart() {
    if (process_) process_->kill();
    process_.reset();
    process_ = ChildProcess::start(
        ffmpeg_,
        {"-hide_banner", "-loglevel", "error", "-nostdin", "-i", "file:" + path_.string(), "-map",
         "0:v:0", "-vsync", "passthrough", "-f", "rawvideo", "-pix_fmt",
         eightBitRgb_ ? "rgba" : "rgba64le", "pipe:1"},
        ChildProcess::Pipe::FromStdout);
    if (!process_) failInput("cannot start " + ffmpeg_.string());
    next_ = 0;
}

std::optional<Image> VideoDecoder::read() {
    Image image(width_, height_);
    if (!eightBitRgb_) {
        if (!process_->readExactly(std::as_writable_bytes(std::span(image.rgba))))
            return std::nullopt;
        return image;
    }
    std::vector<std::uint8_t> samples(image.rgba.size());
    if (!process_->readExactly(std::as_writable_bytes(std::span(samples)))) return std::nullopt;
    std::transform(samples.begin(), samples.end(), image.rgba.begin(),
                   [](std::uint8_t v) { return from8(v); });
    return image;
}

std::optional<Image> VideoDecoder::frame(long long index) {
    if (index < 0) index = 0;
    std::optional<Image> image;
    bool readAhead = false;  // image holds frame next_ - 1 (nullopt: the video ended before it)
    if (ahead_.valid()) {
        image = ahead_.get();
        readAhead = true;
    }
    if (!process_ || index < next_ - (readAhead ? 1 : 0)) {
        restart();
        image.reset();
        readAhead = false;
    }
    if (readAhead && !image) return std::nullopt;
    while (next_ <= index) {
        image = read();
        ++next_;
        if (!image) return std::nullopt;
    }
    ++next_;
    ahead_ = std::async(std::launch::async, [this] { return read(); });
    return image;
}

}  // namespace velumo::cli
