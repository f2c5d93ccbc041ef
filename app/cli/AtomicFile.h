// Files that appear only when complete: written under a temporary name in the same folder, then
// renamed over the final name. A failed or interrupted write leaves no file of that name behind.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

namespace velumo::cli {

// Throws an output error naming the file and the cause ("no space left on the disk", ...).
void writeFileAtomically(const std::filesystem::path &path, std::span<const std::byte> bytes);
void writeFileAtomically(const std::filesystem::path &path, const std::string &text);

// The whole file, or an input error that says whether it is missing, unreadable or a folder.
// `what` names the file's role for the message ("preset", "image").
std::string readWholeFile(const std::filesystem::path &path, const std::string &what);

// A temporary sibling of `finalPath` for a writer that needs a file name of its own (an encoder
// program): removed on destruction, or on SIGINT / SIGTERM / SIGHUP, unless commit() renamed it.
class PendingFile {
  public:
    explicit PendingFile(std::filesystem::path finalPath);
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;
    ~PendingFile();

    const std::filesystem::path &temporaryPath() const { return temporary_; }
    const std::filesystem::path &finalPath() const { return final_; }
    void commit();  // throws an output error when the rename fails

  private:
    std::filesystem::path final_, temporary_;
    int slot_ = -1;
    bool committed_ = false;
};

// Creates the folder of an output (and its parents) and proves it writable by creating and
// removing a file in it; throws an output error that names the folder otherwise. Removes the
// temporaries that killed runs of this machine left there, once their process is gone.
void ensureWritableFolder(const std::filesystem::path &folder);

// Text for an errno value as a person reads it.
std::string systemErrorText(int error);

}  // namespace velumo::cli
