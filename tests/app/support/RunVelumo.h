// Runs the real velumo program beside the test executable and collects what it says.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velumo::test {

struct ProgramResult {
    int status = -1;
    std::string out, err;
};

// `environment` entries ("NAME=value") are added to the test's own environment, or replace all of
// it when `replaceEnvironment` is set.
ProgramResult runVelumo(const std::vector<std::string> &arguments,
                        const std::vector<std::string> &environment = {},
                        bool replaceEnvironment = false);
// The same, started through `wrapper` (a program and its first arguments), which gets the
// velumo path and the arguments after its own.
ProgramResult runVelumoUnder(const std::vector<std::string> &wrapper,
                             const std::vector<std::string> &arguments);

#if !defined(_WIN32)
// What a shell command prints on its standard output (empty when it cannot be started).
std::string commandOutput(const std::string &command);
#endif

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::string operator/(const std::string &name) const { return (path_ / name).string(); }
    // The names in the folder (not recursive), sorted; hidden temporary files included.
    std::vector<std::string> names(const std::string &sub = "") const;

  private:
    std::filesystem::path path_;
};

}  // namespace velumo::test
