// The options that `render` and `export` share, as parsed from the command line; the control
// values are checked later, against the module's own definitions.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/cli/ControlSettings.h"
#include "app/cli/OptionTable.h"

namespace velumo::cli {

struct RenderOptions {
    std::string variant;
    int width = 1920, height = 1080;
    bool sizeGiven = false;
    long long firstFrame = 0, lastFrame = 0;
    double fps = 25.0;
    int bits = 8;
    bool depthGiven = false;
    bool highQuality = true;
    std::string input, texture, bump, opacity, reflection;
    std::vector<SetOption> sets;
    std::vector<KeyOption> keys;
    std::string preset, savePreset;
    std::string output;
    std::string picture;  // export: the rendered frames as well
    bool quiet = false;
};

// The options of `command`, "render" or "export" (export also takes --picture).
std::span<const OptionRow<RenderOptions>> renderOptionTable(const std::string &command);

// The variant, then the options of `command`'s table. Throws usage errors.
RenderOptions parseRenderOptions(std::span<const std::string> words, const std::string &command);

struct FrameRange {
    long long first = 0, last = 0;
};

// "A-B", both included, as --frames takes it. Throws usage errors.
FrameRange parseFrameRange(const std::string &text);

}  // namespace velumo::cli
