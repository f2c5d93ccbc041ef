// `velumo demo`: the theatre curtain opening in folds over a stage the program paints itself,
// in velvet it also makes, without a single input file.
#include <cstdio>

#include "app/cli/OptionTable.h"
#include "app/cli/CliError.h"
#include "app/cli/Commands.h"
#include "app/cli/DemoPictures.h"
#include "app/cli/RenderJob.h"
#include "app/cli/Text.h"
#include "app/cli/VideoFiles.h"

namespace velumo::cli {

namespace {

// The size, rate, length and default file names are written out here, so this text has to change
// along with the constants below and the defaults in demoCommand.
constexpr const char *kHelp = R"(usage: velumo demo [-o OUT] [--frames A-B] [--quiet]

Renders the built-in example: the theatre curtain opening in folds over a stage backdrop, in a
velvet texture, both made by the program. 1280x720, 25 frames a second, 5 seconds (frames
0-124), to velumo-demo.mp4; without an H.264 encoder (the ffmpeg program with libx264) to a PNG
sequence velumo-demo/demo.####.png instead, saying so.

)";

// 125 frames at 25 a second last 5 seconds; counted from 0, the last frame is 124.
constexpr int kWidth = 1280, kHeight = 720, kFrames = 125;
constexpr FrameRate kFps{25, 1};

// The look of the demo: a heavy velvet stage curtain with soft Phong folds and a broad, low
// sheen, opening slowly enough to end framing the stage.
const char *const kDemoControls[] = {
    "Rendering mode=Phong", "Mesh size X=40",    "Mesh size Y=40",      "Blind frequency=Medium",
    "Motion speed =0.8",    "Folding speed=2.5", "Texture percent=100", "Diffuse=#B01020",
    "Specular=#C09080",     "Shininess=8",       "Shine strength=25",   "Self illumination=10",
};

// Each row writes straight into the options demoCommand has already filled, so a word on the
// command line replaces a default. No row changes the size, rate or variant.
const OptionRow<RenderOptions> kOptions[] = {
    {"-o, --output", "OUT", "another output, as `velumo render` takes it (.mp4, .mov, .png, ...)",
     [](RenderOptions &o, const std::string &file) { o.output = file; }},
    {"--frames", "A-B", "a part of the five seconds",
     [](RenderOptions &o, const std::string &text) {
         // The same reading as render's, so the two never disagree.
         auto frames = parseFrameList(text);
         // Frame 124 is the highest accepted: 100-124 passes, while 100-125 fails before setFrames
         // stores anything.
         if (frames.back().last >= kFrames)
             failUsage("the demo has frames 0-" + std::to_string(kFrames - 1));
         setFrames(o, std::move(frames));
     }},
    {"-q, --quiet", "", "no progress line and no closing note",
     [](RenderOptions &o, const std::string &) { o.quiet = true; }},
};

}  // namespace

int demoCommand(std::span<const std::string> words) {
    if (wantsHelp(words)) {
        std::fputs(kHelp, stdout);
        std::fputs(optionHelp(std::span(kOptions)).c_str(), stdout);
        return 0;
    }
    // The defaults must be in place before parseOptionTable runs, or they would overwrite what the
    // user asked for.
    RenderOptions options;
    options.variant = "theatre";
    options.width = kWidth;
    options.height = kHeight;
    options.sizeGiven = true;
    options.fps = kFps;
    options.fpsGiven = true;
    setFrames(options, {FrameRange{0, kFrames - 1}});
    options.output = "velumo-demo.mp4";
    Arguments args(words);
    parseOptionTable(args, std::span(kOptions), options, "demo");
    // Checked only after parsing, since -o may have changed the output. A path without a video
    // format is left alone. Otherwise the sequence goes into a folder beside the file and named
    // after it: out/clip.mov becomes out/clip/demo.####.png.
    if (auto video = videoFormatOf(options.output); video && !canEncode(*video)) {
        const std::string stem = std::filesystem::path(options.output).stem().string();
        const auto folder = std::filesystem::path(options.output).parent_path() / stem;
        const std::string fallback = (folder / "demo.####.png").string();
        // Printed even with --quiet, which drops only the progress line and the closing note.
        std::fprintf(stderr,
                     "velumo: no %s encoder found (the ffmpeg program%s); writing the PNG sequence "
                     "%s instead\n",
                     *video == VideoFormat::Mp4H264 ? "H.264" : "ProRes 4444",
                     *video == VideoFormat::Mp4H264 ? " with libx264" : "", fallback.c_str());
        options.output = fallback;
    }
    for (const char *control : kDemoControls) options.sets.push_back(parseSetOption(control));

    // runRenderJob gets the addresses of both pictures, so they have to stay alive until it
    // returns. The backdrop is painted at the output size.
    const Image backdrop = stageBackdrop(kWidth, kHeight);
    const Image velvet = velvetTexture(1024, 1024);
    const JobSummary done =
        runRenderJob(options, JobKind::Render, BuiltInLayers{&backdrop, &velvet});
    // The path shown is the PNG pattern if the fallback above replaced the video file.
    if (!options.quiet)
        std::fprintf(stderr, "velumo: wrote %s (%lld frames, %dx%d, %g fps)\n",
                     options.output.c_str(), done.frames, kWidth, kHeight, kFps.value());
    return 0;
}

}  // namespace velumo::cli
