// The options that `render` and `export` share, as parsed from the command line; the control
// values are checked later, against the module's own definitions.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/cli/ControlSettings.h"

namespace velumo::cli {

struct RenderOptions {
    std::string variant;
    int width = 1920, height = 1080;
    bool sizeGiven = false;
    long long firstFrame = 0, lastFrame = 0;
    double fps = 25.0;
    int bits = 8;
    bool highQuality = true;
    std::string input, texture, bump, opacity, reflection;
    std::vector<SetOption> sets;
    std::vector<KeyOption> keys;
    std::string preset, savePreset;
    std::string output;
    std::string picture;  // export: the rendered frames as well
    bool quiet = false;
};

// `command` is "render" or "export" (export also takes --picture). Throws usage errors.
RenderOptions parseRenderOptions(std::span<const std::string> words, const std::string &command);

// The text of --help for the shared options.
extern const char *const kRenderOptionsHelp;

}  // namespace velumo::cli
