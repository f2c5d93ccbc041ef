/*
 * Writes output under a temporary name beside its target and renames it into place.
 * writeFileAtomically does the whole sequence itself, while PendingFile hands out the temporary
 * name and leaves the writing to its user until commit(). Both keep the path registered with
 * registerTemporary while it is in use and give the slot back with releaseTemporary on the way
 * out. ensureWritableFolder tests a folder ahead of the output and clears leftovers, which it
 * recognises by the host and process number that temporarySibling puts into the name.
 */
#include "app/cli/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include "app/cli/CliError.h"
#include "app/cli/SignalCleanup.h"

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace velumo::cli {

namespace {

#if defined(_WIN32)
int openExclusive(const char *path) {
    return ::_open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long writeSome(int fd, const std::byte *data, size_t size) {
    // _write takes an unsigned count and returns an int, so one step is capped at 1 GiB; the loop
    // in writeFileAtomically sends the rest.
    return ::_write(fd, data, static_cast<unsigned>(size < (1u << 30) ? size : (1u << 30)));
}
int flushToDisk(int fd) {
    return ::_commit(fd);
}
int closeFile(int fd) {
    return ::_close(fd);
}
int processId() {
    return ::_getpid();
}
bool replaceFile(const std::filesystem::path &from, const std::filesystem::path &to) {
    if (MoveFileExA(from.string().c_str(), to.string().c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // MoveFileExA reports through GetLastError, not errno, yet the callers build their message
    // from errno. A fixed value is put there, so each failed rename reads as "permission denied".
    errno = EACCES;
    return false;
}
#else
int openExclusive(const char *path) {
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
long writeSome(int fd, const std::byte *data, size_t size) {
    return ::write(fd, data, size);
}
int flushToDisk(int fd) {
    return ::fsync(fd);
}
int closeFile(int fd) {
    return ::close(fd);
}
int processId() {
    return ::getpid();
}
bool replaceFile(const std::filesystem::path &from, const std::filesystem::path &to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}
#endif

std::atomic<unsigned> temporaryCounter{0};

// The machine's name as it goes into a file name: a folder may be shared by several machines,
// and a process number means something only on the machine that gave it.
std::string hostLabel() {
    static const std::string label = [] {
        char name[256] = {};
#if defined(_WIN32)
        DWORD size = sizeof name;
        if (!GetComputerNameA(name, &size)) name[0] = 0;
#else
        if (::gethostname(name, sizeof name - 1) != 0) name[0] = 0;
#endif
        std::string text;
        for (const char *c = name; *c; ++c)
            text += std::isalnum(static_cast<unsigned char>(*c)) || *c == '-' || *c == '.' ? *c : '_';
        return text.empty() ? std::string("host") : text;
    }();
    return label;
}

constexpr std::string_view kMarker = ".velumo-";

// ".curtain.0001.velumo-studio3-123-4.png": hidden, unique to this machine, process and write,
// and with the final extension, so a writer that picks its format by extension still picks the
// right one.
std::filesystem::path temporarySibling(const std::filesystem::path &finalPath) {
    std::string name = "." + finalPath.stem().string() + std::string(kMarker) + hostLabel() + "-" +
                       std::to_string(processId()) + "-" + std::to_string(temporaryCounter++) +
                       finalPath.extension().string();
    return finalPath.parent_path() / name;
}

bool allDigits(std::string_view text) {
    // Nine digits at most, so 999999999 is the largest number and std::stol cannot overflow even
    // where long has 32 bits.
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The process that made a temporary of ours on this machine, read back from its name; nothing
// for any other name (or another machine's temporary).
std::optional<long> temporaryOwner(const std::string &name) {
    if (name.empty() || name[0] != '.') return std::nullopt;
    // The last marker counts, because the stem of the final name may contain ".velumo-" too.
    const size_t marker = name.rfind(kMarker);
    if (marker == std::string::npos || marker == 0) return std::nullopt;
    const std::string_view tail = std::string_view(name).substr(marker + kMarker.size());
    const size_t counterDash = tail.rfind('-');
    if (counterDash == std::string_view::npos || counterDash == 0) return std::nullopt;
    std::string_view counter = tail.substr(counterDash + 1);
    counter = counter.substr(0, counter.find('.'));
    // The tail is read from its end, since a host name may have dashes itself: in
    // "studio-3-123-4.png" the counter is "4", the process "123" and the host "studio-3".
    const size_t pidDash = tail.rfind('-', counterDash - 1);
    if (pidDash == std::string_view::npos) return std::nullopt;
    const std::string_view pid = tail.substr(pidDash + 1, counterDash - pidDash - 1);
    if (!allDigits(counter) || !allDigits(pid) || tail.substr(0, pidDash) != hostLabel())
        return std::nullopt;
    return std::stol(std::string(pid));
}

// False only when the process surely no longer exists; a process that cannot be asked counts
// as running.
bool processExists(long pid) {
    // kill() takes 0 and negative numbers as process groups, so they are not asked about and count
    // as running.
    if (pid <= 0) return true;
#if defined(_WIN32)
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    // ERROR_INVALID_PARAMETER is the answer for a number that no process has; another failure,
    // such as denied access, leaves the process counted as running.
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    // Signal 0 delivers nothing and only tests; EPERM means that the process exists under another
    // user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
#endif
}

// The temporaries that runs killed outright (SIGKILL, a crash, a power cut) left in `folder`.
void removeStaleTemporaries(const std::filesystem::path &folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::optional<long> owner = temporaryOwner(entry->path().filename().string());
        // Temporaries of this process stay, as another of its writes may be under way. A leftover
        // whose number the system has since given to a new process stays until a later run.
        if (!owner || *owner == processId() || processExists(*owner)) continue;
        std::error_code ignored;
        if (entry->is_regular_file(ignored)) std::filesystem::remove(entry->path(), ignored);
    }
}

[[noreturn]] void failWrite(const std::filesystem::path &path, int error) {
    failOutput("cannot write " + path.string() + ": " + systemErrorText(error));
}

}  // namespace

std::string systemErrorText(int error) {
    switch (error) {
        case ENOSPC:
            return "no space left on the disk";
#if defined(EDQUOT)
        case EDQUOT:
            return "the disk quota is used up";
#endif
        case EFBIG:
            return "the file is larger than this system allows (disk full or size limit)";
        case EACCES:
        case EPERM:
            return "permission denied";
        case EROFS:
            return "the file system is read-only";
        case ENOENT:
            return "no such file or folder";
        default:
            return std::strerror(error);
    }
}

void writeFileAtomically(const std::filesystem::path &path, std::span<const std::byte> bytes) {
    const std::filesystem::path temporary = temporarySibling(path);
    const int fd = openExclusive(temporary.string().c_str());
    if (fd < 0) failWrite(path, errno);
    const int slot = registerTemporary(temporary);
    // The error arrives as a value, read from errno before closeFile and remove can change it.
    // failWrite does not return, so nothing after a call to abandon runs.
    auto abandon = [&](int error) {
        closeFile(fd);
        ::remove(temporary.string().c_str());
        releaseTemporary(slot);
        failWrite(path, error);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take less than asked: if 60 of 100 bytes go first, the next round starts at
        // 60. A return of 0 could repeat forever, so it is reported as a full disk.
        long wrote = writeSome(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) abandon(wrote < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(wrote);
    }
    // Without the flush, a crash shortly after the rename could leave a complete name over
    // incomplete data.
    if (flushToDisk(fd) != 0 && errno != EINVAL) abandon(errno);
    // A close can still report a failed write. The descriptor must not be closed a second time,
    // which is why this path does not use abandon.
    if (closeFile(fd) != 0) {
        int error = errno;
        ::remove(temporary.string().c_str());
        releaseTemporary(slot);
        failWrite(path, error);
    }
    if (!replaceFile(temporary, path)) {
        int error = errno;
        ::remove(temporary.string().c_str());
        releaseTemporary(slot);
        failWrite(path, error);
    }
    releaseTemporary(slot);
}

void writeFileAtomically(const std::filesystem::path &path, const std::string &text) {
    writeFileAtomically(path, std::as_bytes(std::span(text.data(), text.size())));
}

std::string readWholeFile(const std::filesystem::path &path, const std::string &what) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) failInput(what + " " + path.string() + " does not exist");
    if (std::filesystem::is_directory(status))
        failInput(what + " " + path.string() + " is a folder, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) failInput("cannot read " + what + " " + path.string() + ": " + systemErrorText(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) failInput("cannot read " + what + " " + path.string());
    return bytes;
}

// temporary_ is built from final_, which therefore has to be declared first in the class. No file
// is created here; only its name is registered.
PendingFile::PendingFile(std::filesystem::path finalPath)
    : final_(std::move(finalPath)), temporary_(temporarySibling(final_)) {
    slot_ = registerTemporary(temporary_);
}

PendingFile::~PendingFile() {
    if (!committed_) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
    releaseTemporary(slot_);
}

// When the rename fails, committed_ stays false and the destructor removes the temporary.
void PendingFile::commit() {
    if (!replaceFile(temporary_, final_)) failWrite(final_, errno);
    committed_ = true;
}

void ensureWritableFolder(const std::filesystem::path &folder) {
    // An empty folder is what parent_path() gives for a bare file name, and it means the current
    // one.
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    std::error_code error;
    std::filesystem::create_directories(where, error);
    if (error || !std::filesystem::is_directory(where))
        failOutput("cannot create the output folder " + where.string() + ": " +
                   (error ? error.message() : std::string("a file of that name is in the way")));
    // The probe carries a temporary's name, so one left by a kill between its creation and removal
    // is cleared by a later run like the others.
    const std::filesystem::path probe = temporarySibling(where / "probe");
    const int fd = openExclusive(probe.string().c_str());
    if (fd < 0)
        failOutput("the output folder " + where.string() +
                   " is not writable: " + systemErrorText(errno));
    closeFile(fd);
    ::remove(probe.string().c_str());
    removeStaleTemporaries(where);
}

}  // namespace velumo::cli
