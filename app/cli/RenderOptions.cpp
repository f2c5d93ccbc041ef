#include "app/cli/RenderOptions.h"

#include "app/cli/Arguments.h"
#include "app/cli/CliError.h"
#include "app/cli/Text.h"

namespace velumo::cli {

const char *const kRenderOptionsHelp = R"(Options:
  --size WxH             frame size (default 1920x1080, or the input's size)
  --frames A-B           frames to render, both included (default 0-0)
  --frame N              one frame
  --fps F                frames per second (default 25): sets local_time_step and time_scale
  --depth 8|16           bits per channel of the host worlds and of the files (default 8)
  --quality high|low     the host's render quality (default high)
  --input FILE           the layer the effect is applied to: a still, a sequence with # padding
                         (plate.####.exr) or a video (.mp4, .mov); default transparent black
  --texture FILE, --bump FILE, --opacity FILE, --reflection FILE
                         the four texture layers, stills or sequences or videos
  --set "NAME=VALUE"     a control's value (repeatable). Names as `velumo params` lists them,
                         any case, blanks around them ignored. Values in the control's units:
                         numbers, degrees, #RRGGBB or #RRGGBBAA, a choice's name or number,
                         on/off, a point as X,Y pixels or X%,Y%
  --key "NAME=FRAME:VALUE,FRAME:VALUE,..."
                         keyframes: linear between keys, held for choices and check boxes
  --preset FILE.json     load control values and keys (applied before --set and --key)
  --save-preset FILE.json  save every control value and key of this run
  --quiet                no progress line (it is drawn only when standard error is a terminal)
)";

namespace {

int parseDimension(std::string_view text, const std::string &what) {
    auto number = parseInteger(text);
    if (!number || *number < 1 || *number > 16384)
        failUsage("--size " + what + " must be a whole number from 1 to 16384");
    return static_cast<int>(*number);
}

long long parseFrame(std::string_view text, const std::string &option) {
    auto number = parseInteger(text);
    if (!number || *number < 0 || *number > 10000000)
        failUsage(option + " needs frame numbers from 0, got " + quotedName(trim(text)));
    return *number;
}

}  // namespace

RenderOptions parseRenderOptions(std::span<const std::string> words, const std::string &command) {
    RenderOptions options;
    Arguments args(words);
    if (args.done() || args.peek().starts_with("-"))
        failUsage("velumo " + command + " needs a variant: theatre, tableau or drape");
    options.variant = args.next();
    while (!args.done()) {
        if (args.option("--size")) {
            const std::string text = args.value();
            auto x = lowercase(text).find('x');
            if (x == std::string::npos) failUsage("--size needs WxH, such as 1920x1080");
            options.width = parseDimension(std::string_view(text).substr(0, x), "width");
            options.height = parseDimension(std::string_view(text).substr(x + 1), "height");
            options.sizeGiven = true;
        } else if (args.option("--frames")) {
            const std::string text = args.value();
            auto dash = text.find('-');
            if (dash == std::string::npos) failUsage("--frames needs A-B, such as 0-120");
            options.firstFrame = parseFrame(std::string_view(text).substr(0, dash), "--frames");
            options.lastFrame = parseFrame(std::string_view(text).substr(dash + 1), "--frames");
            if (options.lastFrame < options.firstFrame)
                failUsage("--frames " + text + " ends before it starts");
        } else if (args.option("--frame")) {
            options.firstFrame = options.lastFrame = parseFrame(args.value(), "--frame");
        } else if (args.option("--fps")) {
            const std::string text = args.value();
            auto fps = parseNumber(text);
            if (!fps || *fps < 0.01 || *fps > 1000)
                failUsage("--fps takes 0.01 to 1000 frames a second, got " + quotedName(text));
            options.fps = *fps;
        } else if (args.option("--depth")) {
            const std::string text = args.value();
            if (text != "8" && text != "16")
                failUsage("--depth takes 8 or 16, got " + quotedName(text));
            options.bits = text == "16" ? 16 : 8;
        } else if (args.option("--quality")) {
            const std::string text = lowercase(args.value());
            if (text != "high" && text != "low")
                failUsage("--quality takes high or low, got " + quotedName(text));
            options.highQuality = text == "high";
        } else if (args.option("--input")) {
            options.input = args.value();
        } else if (args.option("--texture")) {
            options.texture = args.value();
        } else if (args.option("--bump")) {
            options.bump = args.value();
        } else if (args.option("--opacity")) {
            options.opacity = args.value();
        } else if (args.option("--reflection")) {
            options.reflection = args.value();
        } else if (args.option("--set")) {
            options.sets.push_back(parseSetOption(args.value()));
        } else if (args.option("--key")) {
            options.keys.push_back(parseKeyOption(args.value()));
        } else if (args.option("--preset")) {
            options.preset = args.value();
        } else if (args.option("--save-preset")) {
            options.savePreset = args.value();
        } else if (args.option("-o") || args.option("--output")) {
            options.output = args.value();
        } else if (command == "export" && args.option("--picture")) {
            options.picture = args.value();
        } else if (args.option("--quiet") || args.option("-q")) {
            options.quiet = true;
        } else {
            args.unknown(command);
        }
    }
    if (options.output.empty())
        failUsage("velumo " + command + " needs an output: -o " +
                  (command == "export" ? "OUT.####.obj"
                                       : "OUT.####.png (or .tif, .exr, .jpg, .mp4, .mov, null:)"));
    return options;
}

}  // namespace velumo::cli
