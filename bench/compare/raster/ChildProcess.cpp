/*
 * Runs a child process to completion and returns what it wrote to standard output through a pipe.
 * Arguments and environment are built as vectors of strings, then viewed as pointer arrays for
 * posix_spawn. The parent closes its write end, reads until end of file, and only then reaps the
 * child and judges its exit status.
 */
#include "ChildProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char **environ;

namespace compare {
namespace {

// The variables of this process, with the given ones set or replaced.
std::vector<std::string> mergedEnvironment(
    const std::vector<std::pair<std::string, std::string>> &overrides) {
    std::vector<std::string> merged;
    for (char **entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        // An entry without '=' makes find return npos, so the whole entry counts as its name.
        const std::string name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const auto &[key, value] : overrides) replaced = replaced || key == name;
        if (!replaced) merged.push_back(variable);
    }
    for (const auto &[key, value] : overrides) merged.push_back(key + "=" + value);
    return merged;
}

// The pointers refer into strings, which must stay alive and unmodified while the result is used;
// the trailing nullptr marks the end of the array for posix_spawn.
std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> result;
    for (std::string &s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

std::optional<std::string> runAndCapture(
    const std::string &program, const std::vector<std::string> &arguments,
    const std::vector<std::pair<std::string, std::string>> &environment) {
    int channel[2];
    if (pipe(channel) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    posix_spawn_file_actions_addclose(&actions, channel[1]);

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = mergedEnvironment(environment);
    std::vector<char *> argvPointers = pointers(argv), envpPointers = pointers(envp);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argvPointers.data(),
                                    envpPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, read would not report end of file even after the child
    // exits.
    close(channel[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(channel[0], buffer, sizeof buffer);
            if (n > 0)
                output.append(buffer, std::size_t(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
    }
    close(channel[0]);
    if (spawned != 0) return std::nullopt;
    // Waiting comes after draining: a child with more output than the pipe holds would block in
    // write and not exit. Death by a signal fails WIFEXITED and gives nothing.
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

}  // namespace compare
