/*
 * Finds a helper program in PATH, starts it with one pipe to or from it, moves bytes through that
 * pipe and collects the exit status. On POSIX, start() hands back an object owning the pid and our
 * pipe end; a caller then writes or reads, closes the pipe and waits. The cached status marks the
 * child as reaped, which kill() and wait() both check before touching the pid. On Windows nothing
 * is ever started.
 */
#include "app/cli/ChildProcess.h"

#include <cstdlib>
#include <utility>

#include "app/cli/SignalCleanup.h"
#include "app/cli/Text.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char **environ;
#endif

namespace velumo::cli {

std::optional<std::filesystem::path> findProgram(const std::string &name) {
#if defined(_WIN32)
    (void)name;
    return std::nullopt;
#else
    const char *path = std::getenv("PATH");
    if (!path) return std::nullopt;
    for (std::string_view folder : split(path, ':')) {
        if (folder.empty()) continue;  // an empty entry would mean the current folder
        std::filesystem::path candidate = std::filesystem::path(folder) / name;
        // Folders can pass the X_OK test as well, hence the second check.
        if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate))
            return candidate;
    }
    return std::nullopt;
#endif
}

#if defined(_WIN32)

// No process exists on this platform, so the members below merely report failure.
std::optional<ChildProcess> ChildProcess::start(const std::filesystem::path &,
                                                const std::vector<std::string> &, Pipe) {
    return std::nullopt;
}
ChildProcess::ChildProcess(ChildProcess &&other) noexcept
    : pid_(other.pid_), fd_(other.fd_), status_(other.status_) {
    other.pid_ = other.fd_ = -1;
}
ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept {
    pid_ = std::exchange(other.pid_, -1);
    fd_ = std::exchange(other.fd_, -1);
    status_ = other.status_;
    return *this;
}
ChildProcess::~ChildProcess() = default;
bool ChildProcess::writeAll(std::span<const std::byte>) {
    return false;
}
bool ChildProcess::readExactly(std::span<std::byte>) {
    return false;
}
void ChildProcess::closePipe() {}
void ChildProcess::kill() {}
int ChildProcess::wait() {
    return -1;
}

#else

std::optional<ChildProcess> ChildProcess::start(const std::filesystem::path &program,
                                                const std::vector<std::string> &arguments,
                                                Pipe pipe) {
    // A program that stops reading must not kill us with SIGPIPE; the write reports EPIPE.
    static const bool ignored = (::signal(SIGPIPE, SIG_IGN), true);
    (void)ignored;
    int ends[2];
    // Close-on-exec keeps our end out of the child: one that inherited the write end of its own
    // standard input would never see that input end.
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    const bool toStdin = pipe == Pipe::ToStdin;
    const int childEnd = toStdin ? ends[0] : ends[1];
    const int ourEnd = toStdin ? ends[1] : ends[0];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate loses the close-on-exec flag, so this descriptor survives into the program.
    posix_spawn_file_actions_adddup2(&actions, childEnd, toStdin ? 0 : 1);
    posix_spawn_file_actions_addopen(&actions, toStdin ? 1 : 0, "/dev/null",
                                     toStdin ? O_WRONLY : O_RDONLY, 0);
    std::vector<std::string> owned;
    owned.push_back(program.string());
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    // The pointers are taken once `owned` is complete, since a growing vector would move its
    // strings and leave them dangling.
    std::vector<char *> argv;
    for (auto &argument : owned) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error =
        ::posix_spawn(&pid, owned[0].c_str(), &actions, nullptr, argv.data(), environ);
    // Our copy of the child's end must go as well, or reading its output would never reach the
    // end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(childEnd);
    if (error != 0) {
        ::close(ourEnd);
        return std::nullopt;
    }
    watchChild(pid);
    return ChildProcess(pid, ourEnd);
}

ChildProcess::ChildProcess(ChildProcess &&other) noexcept
    : pid_(other.pid_), fd_(other.fd_), status_(other.status_) {
    other.pid_ = other.fd_ = -1;
}

ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept {
    if (this != &other) {
        // The pipe closes before the wait: a child reading its input to the end would otherwise
        // never exit, and both sides would hang.
        closePipe();
        if (pid_ > 0) wait();
        pid_ = std::exchange(other.pid_, -1);
        fd_ = std::exchange(other.fd_, -1);
        status_ = std::exchange(other.status_, std::nullopt);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    closePipe();
    if (pid_ > 0) wait();
}

bool ChildProcess::writeAll(std::span<const std::byte> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take part of the bytes: of 100000, if 65536 go first, the next round offers
        // the other 34464.
        ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

bool ChildProcess::readExactly(std::span<std::byte> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = ::read(fd_, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of output; the buffer may then be partly filled.
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

void ChildProcess::closePipe() {
    if (fd_ >= 0) ::close(fd_);
    // With -1 here, the destructor can call this again without closing a reused descriptor.
    fd_ = -1;
}

void ChildProcess::kill() {
    // Until wait() reaps it, the pid cannot name another process.
    if (pid_ > 0 && !status_) ::kill(pid_, SIGKILL);
}

int ChildProcess::wait() {
    // A reaped pid may be given to another process, so later calls answer from the cache.
    if (status_) return *status_;
    if (pid_ <= 0) return -1;
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    unwatchChild(pid_);
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return *status_;
}

#endif

}  // namespace velumo::cli
