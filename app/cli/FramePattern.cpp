#include "app/cli/FramePattern.h"

#include <cstdio>

namespace velumo::cli {

bool hasFrameField(const std::string &pattern) {
    return std::filesystem::path(pattern).filename().string().find('#') != std::string::npos;
}

std::filesystem::path framePath(const std::string &pattern, long long frame) {
    // Only the file name counts, so a '#' in a folder name stays as it is.
    const std::filesystem::path path(pattern);
    std::string name = path.filename().string();
    const size_t last = name.rfind('#');
    if (last == std::string::npos) return path;
    size_t first = last;
    while (first > 0 && name[first - 1] == '#') --first;
    const int width = static_cast<int>(last - first + 1);
    char number[32];
    std::snprintf(number, sizeof number, frame < 0 ? "-%0*lld" : "%0*lld", width,
                  frame < 0 ? -frame : frame);
    name.replace(first, last - first + 1, number);
    return path.parent_path() / name;
}

}  // namespace velumo::cli
