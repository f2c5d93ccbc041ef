/*
 * Turns the words after `render` or `export` into a filled RenderOptions. The first word becomes
 * the variant; the rest are matched against a table whose rows pair an option's spelling and help
 * with a small function that stores the value, after checking it where the text has a form to
 * keep. What depends on several options together, the depth implied by an .exr name and the
 * required output, is settled only after the table has been worked through, so the order of the
 * options does not matter. Export takes the rows of render plus two of its own.
 */
#include "app/cli/RenderOptions.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <vector>

#include "app/cli/CliError.h"
#include "app/cli/Text.h"

namespace velumo::cli {

namespace {

// `what` names the side in the error. The range is tested on the long long, before narrowing, so a
// huge number is refused instead of wrapping into a plausible int.
int parseDimension(std::string_view text, const std::string &what) {
    auto number = parseInteger(text);
    if (!number || *number < 1 || *number > 16384)
        failUsage("--size " + what + " must be a whole number from 1 to 16384");
    return static_cast<int>(*number);
}

// `option` is only for the message, since --frames, --frame and --start-number share this check.
// The upper limit of 10000000 also keeps later sums such as last + 1 far from overflow.
long long parseFrame(std::string_view text, const std::string &option) {
    auto number = parseInteger(text);
    if (!number || *number < 0 || *number > 10000000)
        failUsage(option + " needs frame numbers from 0, got " + quotedName(trim(text)));
    return *number;
}

using Row = OptionRow<RenderOptions>;

// The flags ending in Given record that the person chose a value, which the value alone cannot
// tell: `--size 1920x1080` stores the same numbers as the default but also sets sizeGiven.
const Row kRows[] = {
    {"--size", "WxH", "frame size (default 1920x1080, or the input's size)",
     [](RenderOptions &o, const std::string &text) {
         // Searching a lowercase copy accepts 1920X1080 too. The copy has the same length, so the
         // position holds in the original: for 1920x1080 it is 4, giving "1920" before it and
         // "1080" from 5 on. A second x stays in the height and is refused there as trailing text.
         auto x = lowercase(text).find('x');
         if (x == std::string::npos) failUsage("--size needs WxH, such as 1920x1080");
         o.width = parseDimension(std::string_view(text).substr(0, x), "width");
         o.height = parseDimension(std::string_view(text).substr(x + 1), "height");
         o.sizeGiven = true;
     }},
    {"--frames", "A-B,C,...",
     "frames to render, both ends included, or a list of them (1-10,20,30-40);\n"
     "default: the whole input (frame 0 of a sequence is its first file), or 0-0.\n"
     "A range past the end of the input is refused before anything is drawn",
     [](RenderOptions &o, const std::string &text) { setFrames(o, parseFrameList(text)); }},
    {"--frame", "N", "one frame",
     [](RenderOptions &o, const std::string &text) {
         const long long frame = parseFrame(text, "--frame");
         // One frame is stored as a range that starts and ends on it, so later code has a single
         // form to handle. setFrames replaces the list, so this does not add to an earlier
         // --frames.
         setFrames(o, {FrameRange{frame, frame}});
     }},
    {"--fps", "F",
     "frames per second: 25, 30000/1001, 29.97 (the same), 23.976, ... kept exact;\n"
     "default the input video's own rate, or 25. Sets local_time_step and time_scale.\n"
     "At another rate than the input's, input frames are taken by time; the cloth\n"
     "still advances by one frame's steps per frame, as the plug-ins define",
     [](RenderOptions &o, const std::string &text) {
         auto fps = parseFrameRate(text);
         if (!fps)
             failUsage("--fps takes 0.01 to 1000 frames a second (25, 30000/1001, 29.97), got " +
                       quotedName(text));
         // The parsed rate is stored as it is, not as a floating-point number, so 30000/1001 stays
         // a fraction.
         o.fps = *fps;
         o.fpsGiven = true;
     }},
    {"--start-number", "N",
     "the number of the first output file (default: files carry the frame numbers)",
     [](RenderOptions &o, const std::string &text) {
         o.startNumber = parseFrame(text, "--start-number");
     }},
    {"--depth", "8|16",
     "bits per channel of the host worlds and of the files (default 8; 16 for\n"
     ".exr output, which holds linear light and needs the finer steps)",
     [](RenderOptions &o, const std::string &text) {
         if (text != "8" && text != "16") failUsage("--depth takes 8 or 16, got " + quotedName(text));
         // Only "8" and "16" get this far, so whatever is not 16 is 8. Setting depthGiven matters
         // even for 8: it stops parseRenderOptions from raising the depth for .exr files.
         o.bits = text == "16" ? 16 : 8;
         o.depthGiven = true;
     }},
    {"--quality", "high|low", "the host's render quality (default high)",
     [](RenderOptions &o, const std::string &value) {
         const std::string text = lowercase(value);
         if (text != "high" && text != "low")
             failUsage("--quality takes high or low, got " + quotedName(text));
         o.highQuality = text == "high";
     }},
    {"--input", "FILE",
     "the layer the effect is applied to: a still, a sequence with # padding\n"
     "(plate.####.exr) or a video (.mp4, .mov); default transparent black",
     [](RenderOptions &o, const std::string &file) { o.input = file; }},
    {"--texture", "FILE", "", [](RenderOptions &o, const std::string &file) { o.texture = file; }},
    {"--bump", "FILE", "", [](RenderOptions &o, const std::string &file) { o.bump = file; }},
    {"--opacity", "FILE", "", [](RenderOptions &o, const std::string &file) { o.opacity = file; }},
    {"--reflection", "FILE", "the four texture layers, stills or sequences or videos",
     [](RenderOptions &o, const std::string &file) { o.reflection = file; }},
    {"--set", "\"NAME=VALUE\"",
     "a control's value (repeatable). Names as `velumo params` lists them,\n"
     "any case, blanks around them ignored. Values in the control's units:\n"
     "numbers, degrees, #RRGGBB or #RRGGBBAA, a choice's name or number,\n"
     "on/off, a point as X,Y pixels or X%,Y%",
     [](RenderOptions &o, const std::string &text) { o.sets.push_back(parseSetOption(text)); }},
    {"--key", "\"NAME=FRAME:VALUE,FRAME:VALUE,...\"",
     "keyframes: linear between keys, held for choices and check boxes",
     [](RenderOptions &o, const std::string &text) { o.keys.push_back(parseKeyOption(text)); }},
    {"--preset", "NAME|FILE.json",
     "load control values and keys (applied before --set and --key): a preset\n"
     "of `velumo presets` by name, or a file",
     [](RenderOptions &o, const std::string &file) { o.preset = file; }},
    {"--save-preset", "FILE.json", "save every control value and key of this run",
     [](RenderOptions &o, const std::string &file) { o.savePreset = file; }},
    {"--threads", "N",
     "threads for the cloth and for Vexel3D together (default: one per processor;\n"
     "the same as VELUMO_CLOTH_THREADS and VEXEL3D_THREADS)",
     [](RenderOptions &o, const std::string &text) {
         auto number = parseInteger(text);
         if (!number || *number < 1 || *number > 256)
             failUsage("--threads takes 1 to 256, got " + quotedName(text));
         // The default of 0 cannot be typed, as the check starts at 1, so 0 keeps its meaning of
         // no choice made.
         o.threads = static_cast<int>(*number);
     }},
    {"-q, --quiet", "", "no progress line (it is drawn only when standard error is a terminal)",
     [](RenderOptions &o, const std::string &) { o.quiet = true; }},
    {"-o, --output", "OUT", "the output (required)",
     [](RenderOptions &o, const std::string &file) { o.output = file; }},
};

// This row and the next stand outside kRows because only export has them; renderOptionTable
// appends both.
const Row kPictureRow = {"--picture", "OUT",
                         "also write the rendered frames, as -o of `velumo render` takes them",
                         [](RenderOptions &o, const std::string &file) { o.picture = file; }};

const Row kScaleRow = {"--scale", "S",
                       "the frame's height in the mesh's units (default 1); the frame's centre\n"
                       "is the origin",
                       [](RenderOptions &o, const std::string &text) {
                           auto scale = parseNumber(text);
                           // Zero is refused along with negative numbers, since a frame without
                           // height would have no scale; 1e9 itself still passes.
                           if (!scale || !(*scale > 0) || *scale > 1e9)
                               failUsage("--scale takes a number above 0, got " + quotedName(text));
                           o.scale = *scale;
                       }};

}  // namespace

// Parts may come in any order and may overlap. "30-40,1-10,5-20,21" sorts to 1-10, 5-20, 21-21,
// 30-40 and merges to 1-21 and 30-40. The result has at least one range, which setFrames relies
// on.
std::vector<FrameRange> parseFrameList(const std::string &text) {
    std::vector<FrameRange> ranges;
    // split() gives one empty part for an empty text, so the loop runs at least once and the empty
    // check below catches it, as it does the gap in "1,,3".
    for (std::string_view part : split(text, ',')) {
        part = trim(part);
        FrameRange range;
        // The first dash divides the part, so a minus sign cannot make a negative frame: "-5"
        // leaves an empty start, and "1-2-3" leaves "2-3" as the end, both refused by parseFrame.
        if (auto dash = part.find('-'); dash != std::string_view::npos) {
            range.first = parseFrame(part.substr(0, dash), "--frames");
            range.last = parseFrame(part.substr(dash + 1), "--frames");
            if (range.last < range.first)
                failUsage("--frames " + std::string(part) + " ends before it starts");
        } else {
            if (part.empty()) failUsage("--frames needs A-B or a list such as 1-10,20,30-40");
            range.first = range.last = parseFrame(part, "--frames");
        }
        ranges.push_back(range);
    }
    // Merging looks only at the last range kept, which is enough once the starts are in ascending
    // order.
    std::sort(ranges.begin(), ranges.end(),
              [](const FrameRange &a, const FrameRange &b) { return a.first < b.first; });
    std::vector<FrameRange> merged;
    for (const FrameRange &range : ranges) {
        // The + 1 also joins ranges that merely touch, such as 1-10 and 11-20. Taking the larger
        // end keeps a range that encloses the next: 1-10 followed by 2-3 still ends at 10.
        if (!merged.empty() && range.first <= merged.back().last + 1)
            merged.back().last = std::max(merged.back().last, range.last);
        else
            merged.push_back(range);
    }
    return merged;
}

// `frames` must not be empty and must be sorted without overlaps, as parseFrameList leaves it:
// front() and back() are read unchecked, and only in that order do they hold the lowest and
// highest frame.
void setFrames(RenderOptions &options, std::vector<FrameRange> frames) {
    options.frames = std::move(frames);
    options.framesGiven = true;
    // Read from options.frames, because the parameter has been moved from by now.
    options.firstFrame = options.frames.front().first;
    options.lastFrame = options.frames.back().last;
}

// The tables are static so that the returned span stays valid after the call. Any command other
// than "export" gets the render rows.
std::span<const OptionRow<RenderOptions>> renderOptionTable(const std::string &command) {
    static const std::vector<Row> render(std::begin(kRows), std::end(kRows));
    // Built once, on the first call, from a copy of `render`, which is declared above and so is
    // already filled.
    static const std::vector<Row> exportRows = [] {
        std::vector<Row> rows = render;
        rows.push_back(kPictureRow);
        rows.push_back(kScaleRow);
        return rows;
    }();
    // Both arms are const vectors of the same type, so the choice yields one of the statics
    // themselves; a copy here would leave the span pointing at a destroyed temporary.
    return command == "export" ? exportRows : render;
}

RenderOptions parseRenderOptions(std::span<const std::string> words, const std::string &command) {
    RenderOptions options;
    Arguments args(words);
    // done() comes first, so that peek() is not asked for a word that is not there. A leading dash
    // means an option stands where the variant belongs.
    if (args.done() || args.peek().starts_with("-"))
        failUsage("velumo " + command + " needs a variant: theatre, tableau or drape");
    // Any other word is accepted as the variant at this point, without comparing it to the names
    // in the message.
    options.variant = args.next();
    parseOptionTable(args, renderOptionTable(command), options, command);
    // Removing the sRGB curve stretches the dark steps of an 8-bit world far apart.
    const std::string &pictures = command == "export" ? options.picture : options.output;
    // An explicit --depth 8 wins over the extension. For an export the --picture name decides, not
    // the mesh's; without --picture the extension is empty and the depth stays 8.
    if (!options.depthGiven &&
        lowercase(std::filesystem::path(pictures).extension().string()) == ".exr")
        options.bits = 16;
    // Tested last, since -o may stand anywhere among the options.
    if (options.output.empty())
        failUsage("velumo " + command + " needs an output: -o " +
                  (command == "export" ? "OUT.####.obj"
                                       : "OUT.####.png (or .tif, .exr, .jpg, .mp4, .mov, null:)"));
    return options;
}

}  // namespace velumo::cli
