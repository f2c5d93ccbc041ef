#include "app/cli/JobChecks.h"

#include <cctype>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "app/cli/CliError.h"
#include "app/cli/FramePattern.h"
#include "app/host/EffectHost.h"

namespace velumo::cli {

namespace fs = std::filesystem;

namespace {

struct NamedLocation {
    const char *option;
    const std::string &location;
};

// The frame number a file name carries where `pattern` has its field, when it is one of the
// pattern's frames.
std::optional<long long> frameOfName(const std::string &pattern, const std::string &name) {
    const std::string field = fs::path(pattern).filename().string();
    const size_t last = field.rfind('#');
    size_t first = last;
    while (first > 0 && field[first - 1] == '#') --first;
    const std::string prefix = field.substr(0, first), suffix = field.substr(last + 1);
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
        return std::nullopt;
    const std::string digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t sign = digits[0] == '-' ? 1 : 0;
    if (digits.size() == sign || digits.size() > 18) return std::nullopt;
    for (size_t i = sign; i < digits.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(digits[i]))) return std::nullopt;
    const long long frame = std::stoll(digits);
    if (framePath(pattern, frame).filename().string() != name) return std::nullopt;
    return frame;
}

// The existing files a location stands for: a still picture, video or preset as it is, a
// sequence as each of its frames in the range.
std::vector<fs::path> existingFiles(const std::string &location, long long firstFrame,
                                    long long lastFrame) {
    std::vector<fs::path> files;
    std::error_code error;
    if (!hasFrameField(location)) {
        if (fs::exists(location, error)) files.emplace_back(location);
        return files;
    }
    const fs::path folder = fs::path(location).parent_path();
    fs::directory_iterator entry(folder.empty() ? fs::path(".") : folder, error), end;
    for (; !error && entry != end; entry.increment(error)) {
        const auto frame = frameOfName(location, entry->path().filename().string());
        if (frame && *frame >= firstFrame && *frame <= lastFrame) files.push_back(entry->path());
    }
    return files;
}

struct KnownFile {
    const char *option;
    std::string location;
    fs::path file;
};

// Files by size, so that only files that could be one are compared as files: the same file by
// another name, path or link has the same size.
class FileIndex {
  public:
    // The earlier file that `file` is, if any; `file` is added either way.
    const KnownFile *add(KnownFile file) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(file.file, error);
        auto &same = bySize_[error ? std::numeric_limits<std::uintmax_t>::max() : size];
        for (const KnownFile &known : same)
            if (fs::equivalent(known.file, file.file, error) && !error) return &known;
        same.push_back(std::move(file));
        return nullptr;
    }

  private:
    std::map<std::uintmax_t, std::vector<KnownFile>> bySize_;
};

[[noreturn]] void failOverwrite(const KnownFile &output, const KnownFile &input) {
    std::string message = output.option + std::string(" ") + output.location;
    if (output.location != output.file.string()) message += " (" + output.file.string() + ")";
    message += std::string(" would overwrite ") + input.option + " " + input.location;
    if (input.location != input.file.string()) message += " (" + input.file.string() + ")";
    failUsage(message + "; choose another output name");
}

void checkFramesHaveHostTimes(const RenderOptions &options) {
    const long long last = lastFrameWithHostTime();
    if (options.lastFrame > last)
        failUsage("frame " + std::to_string(options.lastFrame) +
                  " is past the last frame a host can time, " + std::to_string(last));
}

}  // namespace

long long lastFrameWithHostTime() {
    // The sequence's length, one frame past the last, is a host time too.
    return std::numeric_limits<A_long>::max() / EffectHost::kTicksPerFrame - 1;
}

void checkJobBeforeWriting(const RenderOptions &options) {
    checkFramesHaveHostTimes(options);
    const long long first = options.firstFrame, last = options.lastFrame;
    const NamedLocation inputs[] = {{"--input", options.input},
                                    {"--texture", options.texture},
                                    {"--bump", options.bump},
                                    {"--opacity", options.opacity},
                                    {"--reflection", options.reflection},
                                    {"--preset", options.preset}};
    FileIndex index;
    for (const NamedLocation &in : inputs) {
        if (in.location.empty()) continue;
        for (fs::path &file : existingFiles(in.location, first, last))
            index.add({in.option, in.location, std::move(file)});
    }
    const NamedLocation outputs[] = {{"-o", options.output},
                                     {"--picture", options.picture},
                                     {"--save-preset", options.savePreset}};
    std::vector<fs::path> planned;
    for (const NamedLocation &out : outputs) {
        if (out.location.empty() || out.location == "null:") continue;
        for (fs::path &file : existingFiles(out.location, first, last)) {
            const KnownFile *input = index.add({out.option, out.location, file});
            // Saving the preset a run loaded is how a preset is updated.
            const bool updatedPreset = input != nullptr &&
                                       std::string_view(input->option) == "--preset" &&
                                       std::string_view(out.option) == "--save-preset";
            if (input != nullptr && !updatedPreset)
                failOverwrite({out.option, out.location, file}, *input);
        }
        // Outputs that do not exist yet still must not name one file twice.
        std::error_code error;
        const fs::path whole = fs::weakly_canonical(fs::absolute(out.location, error), error);
        for (const fs::path &other : planned)
            if (other == whole)
                failUsage(std::string(out.option) + " " + out.location +
                          " names a file another output writes too");
        planned.push_back(whole);
    }
}

}  // namespace velumo::cli
