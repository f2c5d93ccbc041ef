// The errors the command line reports: one message for the person at the terminal and the exit
// status that tells a script what kind of problem it was.
#pragma once

#include <stdexcept>
#include <string>

namespace velumo::cli {

enum class ExitStatus : int {
    Ok = 0,
    Usage = 2,   // the command line itself: unknown command, option, variant, control or value
    Input = 3,   // a file we read: missing, unreadable, corrupt image, video or preset
    Output = 4,  // a file we write: folder not writable, disk full, encoder failed
    Host = 5,    // the plug-in could not be loaded, refused a command or could not draw a frame
    Memory = 6,  // not enough memory for what was asked: frame size, depth, images or video
    Program = 7,  // a program velumo runs for video (ffmpeg, ffprobe) is not installed
};

// What a person is told when memory runs out in the program itself.
inline constexpr const char *kOutOfMemoryMessage =
    "not enough memory for this render; try a smaller --size, 8 bits or smaller input images";

class CliError : public std::runtime_error {
  public:
    CliError(ExitStatus status, const std::string &message)
        : std::runtime_error(message), status_(status) {}
    ExitStatus status() const { return status_; }

  private:
    ExitStatus status_;
};

[[noreturn]] inline void failUsage(const std::string &message) {
    throw CliError(ExitStatus::Usage, message);
}
[[noreturn]] inline void failInput(const std::string &message) {
    throw CliError(ExitStatus::Input, message);
}
[[noreturn]] inline void failOutput(const std::string &message) {
    throw CliError(ExitStatus::Output, message);
}

}  // namespace velumo::cli
