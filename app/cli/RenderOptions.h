// The options that `render` and `export` share, as parsed from the command line; the control
// values are checked later, against the module's own definitions.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/cli/ControlSettings.h"
#include "app/cli/FrameRate.h"
#include "app/cli/OptionTable.h"

namespace velumo::cli {

struct FrameRange {
    long long first = 0, last = 0;
};

struct RenderOptions {
    std::string variant;
    int width = 1920, height = 1080;
    bool sizeGiven = false;
    // The frames to render, both ends included, in order; firstFrame and lastFrame bound them.
    // Without --frames or --frame, the whole input (once it is open), or frame 0.
    std::vector<FrameRange> frames;
    bool framesGiven = false;
    long long firstFrame = 0, lastFrame = 0;
    // Without --fps, the input video's rate, or 25.
    FrameRate fps;
    bool fpsGiven = false;
    // The number of the first output file; by default, files carry the render's frame numbers.
    std::optional<long long> startNumber;
    int bits = 8;
    bool depthGiven = false;
    bool highQuality = true;
    std::string input, texture, bump, opacity, reflection;
    std::vector<SetOption> sets;
    std::vector<KeyOption> keys;
    std::string preset, savePreset;
    std::string output;
    std::string picture;  // export: the rendered frames as well
    double scale = 1.0;   // export: the frame's height in scene units
    bool quiet = false;
    int threads = 0;  // 0: the cloth's and the rasteriser's own choice
};

// The options of `command`, "render" or "export" (export also takes --picture).
std::span<const OptionRow<RenderOptions>> renderOptionTable(const std::string &command);

// The variant, then the options of `command`'s table. Throws usage errors.
RenderOptions parseRenderOptions(std::span<const std::string> words, const std::string &command);

// "A-B", "N" or a list of them, "1-10,20,30-40", as --frames takes it: sorted, overlaps merged.
// Throws usage errors.
std::vector<FrameRange> parseFrameList(const std::string &text);
// Sets the frames to render and their bounds.
void setFrames(RenderOptions &options, std::vector<FrameRange> frames);

}  // namespace velumo::cli
