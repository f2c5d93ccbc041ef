// Another program started with an argument vector (never through a shell, so no file name can
// turn into a command), with one pipe to its standard input or from its standard output.
// POSIX only; on Windows start() reports that no helper programs are available.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velumo::cli {

// The program's full path from the folders of PATH, or nullopt.
std::optional<std::filesystem::path> findProgram(const std::string &name);

class ChildProcess {
  public:
    enum class Pipe { ToStdin, FromStdout };

    // nullopt when the program cannot be started. Its standard error is ours, so its own
    // messages reach the person; the unused standard stream is /dev/null.
    static std::optional<ChildProcess> start(const std::filesystem::path &program,
                                             const std::vector<std::string> &arguments, Pipe pipe);
    ChildProcess(ChildProcess &&other) noexcept;
    ChildProcess &operator=(ChildProcess &&other) noexcept;
    ChildProcess(const ChildProcess &) = delete;
    ~ChildProcess();  // closes the pipe and waits

    // All bytes, or false when the program stopped reading.
    bool writeAll(std::span<const std::byte> bytes);
    // Exactly bytes.size() bytes, or false at the end of its output.
    bool readExactly(std::span<std::byte> bytes);
    void closePipe();
    // Ends the program at once, for a reader whose further output is not wanted: closing the
    // pipe instead would have it report the broken pipe. The destructor still waits for it.
    void kill();
    // The exit status; -1 when a signal ended it.
    int wait();

  private:
    ChildProcess(int pid, int fd) : pid_(pid), fd_(fd) {}
    int pid_ = -1;
    int fd_ = -1;
    std::optional<int> status_;
};

}  // namespace velumo::cli
