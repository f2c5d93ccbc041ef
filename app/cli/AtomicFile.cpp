#include "app/cli/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "app/cli/CliError.h"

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

// Temporary files that a signal handler must remove: fixed storage, since the handler may not
// allocate. A slot is published only after its path is complete.
constexpr int kSlots = 16;
constexpr size_t kPathBytes = 1024;
struct Slot {
    std::atomic<bool> used{false};
    std::atomic<bool> live{false};
    char path[kPathBytes];
};
std::array<Slot, kSlots> pendingSlots;
std::atomic<unsigned> temporaryCounter{0};

extern "C" void removePendingAndExit(int signal) {
    for (auto &slot : pendingSlots)
        if (slot.live.load()) ::remove(slot.path);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void installSignalCleanup() {
    static const bool installed = [] {
        ::signal(SIGINT, removePendingAndExit);
        ::signal(SIGTERM, removePendingAndExit);
        return true;
    }();
    (void)installed;
}

int claimSlot(const std::filesystem::path &path) {
    const std::string text = path.string();
    if (text.size() >= kPathBytes) return -1;
    installSignalCleanup();
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (pendingSlots[i].used.compare_exchange_strong(expected, true)) {
            std::memcpy(pendingSlots[i].path, text.c_str(), text.size() + 1);
            pendingSlots[i].live.store(true);
            return i;
        }
    }
    return -1;
}

void releaseSlot(int slot) {
    if (slot < 0) return;
    pendingSlots[static_cast<size_t>(slot)].live.store(false);
    pendingSlots[static_cast<size_t>(slot)].used.store(false);
}

// ".curtain.0001.velumo-123-4.png": hidden, unique to this process and write, and with the final
// extension, so a writer that picks its format by extension still picks the right one.
std::filesystem::path temporarySibling(const std::filesystem::path &finalPath) {
    std::string name = "." + finalPath.stem().string() + ".velumo-" + std::to_string(processId()) +
                       "-" + std::to_string(temporaryCounter++) + finalPath.extension().string();
    return finalPath.parent_path() / name;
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
    const int slot = claimSlot(temporary);
    auto abandon = [&](int error) {
        closeFile(fd);
        ::remove(temporary.string().c_str());
        releaseSlot(slot);
        failWrite(path, error);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        long wrote = writeSome(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) abandon(wrote < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(wrote);
    }
    // Without the flush, a crash shortly after the rename could leave a complete name over
    // incomplete data.
    if (flushToDisk(fd) != 0 && errno != EINVAL) abandon(errno);
    if (closeFile(fd) != 0) {
        int error = errno;
        ::remove(temporary.string().c_str());
        releaseSlot(slot);
        failWrite(path, error);
    }
    if (!replaceFile(temporary, path)) {
        int error = errno;
        ::remove(temporary.string().c_str());
        releaseSlot(slot);
        failWrite(path, error);
    }
    releaseSlot(slot);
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

PendingFile::PendingFile(std::filesystem::path finalPath)
    : final_(std::move(finalPath)), temporary_(temporarySibling(final_)) {
    slot_ = claimSlot(temporary_);
}

PendingFile::~PendingFile() {
    if (!committed_) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
    releaseSlot(slot_);
}

void PendingFile::commit() {
    if (!replaceFile(temporary_, final_)) failWrite(final_, errno);
    committed_ = true;
}

void ensureWritableFolder(const std::filesystem::path &folder) {
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    std::error_code error;
    std::filesystem::create_directories(where, error);
    if (error || !std::filesystem::is_directory(where))
        failOutput("cannot create the output folder " + where.string() + ": " +
                   (error ? error.message() : std::string("a file of that name is in the way")));
    const std::filesystem::path probe = temporarySibling(where / "probe");
    const int fd = openExclusive(probe.string().c_str());
    if (fd < 0)
        failOutput("the output folder " + where.string() +
                   " is not writable: " + systemErrorText(errno));
    closeFile(fd);
    ::remove(probe.string().c_str());
}

}  // namespace velumo::cli
