/*
 * Starts the velumo program as a child process, waits for it to end, and hands back its exit
 * status with everything it wrote. Both public run functions go through one helper, which sends
 * the child's output and error streams to two files in a scratch folder and reads them once the
 * child is gone. Files rather than pipes mean a child with much to say cannot block on a full pipe
 * while the parent waits. The scratch folder lives as long as its object, so the texts are copied
 * into the result before it is removed.
 */
#include "tests/app/support/RunVelumo.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "app/host/ShippedPlugins.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace velumo::test {

namespace {

// A file that cannot be opened reads as an empty string, so a child that never started gives empty
// texts.
std::string slurp(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path velumoPath() {
#if defined(_WIN32)
    return programFolder() / "velumo.exe";
#else
    return programFolder() / "velumo";
#endif
}

}  // namespace

namespace {

// The status keeps its initial -1 when the child cannot be started. With a wrapper on POSIX, its
// first entry must be a path, since posix_spawn does not search PATH.
ProgramResult run(const std::vector<std::string> &wrapper,
                  const std::vector<std::string> &arguments,
                  const std::vector<std::string> &environment, bool replaceEnvironment) {
    ScratchFolder streams;
    const auto outPath = streams.path() / "out", errPath = streams.path() / "err";
    ProgramResult result;
#if defined(_WIN32)
    std::string command = "\"" + velumoPath().string() + "\"";
    for (const auto &a : arguments) command += " \"" + a + "\"";
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out = CreateFileA(outPath.string().c_str(), GENERIC_WRITE, 0, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err = CreateFileA(errPath.string().c_str(), GENERIC_WRITE, 0, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    (void)wrapper;
    (void)environment;
    (void)replaceEnvironment;
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.status = static_cast<int>(code);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    // Opened with share mode 0, the files cannot be opened again for reading until these handles
    // are closed.
    CloseHandle(out);
    CloseHandle(err);
#else
    // With the wrapper {"/bin/sh", "-c", script}, the velumo path becomes the script's $0 and the
    // arguments follow from $1.
    std::vector<std::string> owned = wrapper;
    owned.push_back(velumoPath().string());
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    // These pointers reach into the strings of the vector above, which must not change until the
    // spawn is done.
    std::vector<char *> argv;
    for (auto &a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envOwned;
    if (!replaceEnvironment)
        for (char **e = environ; *e; ++e) envOwned.emplace_back(*e);
    envOwned.insert(envOwned.end(), environment.begin(), environment.end());
    std::vector<char *> envp;
    for (auto &e : envOwned) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Reading standard input gives end of file at once, so the child cannot wait for a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, owned[0].c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int raw = 0;
        waitpid(pid, &raw, 0);
        // Exit code 3 stays 3; death by signal 9 becomes 137, as shells report it.
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    posix_spawn_file_actions_destroy(&actions);
#endif
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
}

}  // namespace

ProgramResult runVelumo(const std::vector<std::string> &arguments,
                        const std::vector<std::string> &environment, bool replaceEnvironment) {
    return run({}, arguments, environment, replaceEnvironment);
}

ProgramResult runVelumoUnder(const std::vector<std::string> &wrapper,
                             const std::vector<std::string> &arguments) {
    return run(wrapper, arguments, {}, false);
}

#if !defined(_WIN32)
std::string commandOutput(const std::string &command) {
    std::string text;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}
#endif

ScratchFolder::ScratchFolder() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    // The counter keeps folders of one process apart, the random number those of processes running
    // side by side.
    path_ = std::filesystem::temp_directory_path() /
            ("velumo-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::names(const std::string &sub) const {
    std::vector<std::string> found;
    std::error_code error;
    // A folder that cannot be opened yields no names instead of an exception.
    for (const auto &entry : std::filesystem::directory_iterator(path_ / sub, error))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace velumo::test
