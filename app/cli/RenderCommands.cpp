// `velumo render` and `velumo export`: the same run of the plug-in, to pictures or to meshes.
#include <chrono>
#include <cstdio>

#include "app/cli/Arguments.h"
#include "app/cli/Commands.h"
#include "app/cli/RenderJob.h"

namespace velumo::cli {

namespace {

constexpr const char *kRenderHelp = R"(usage: velumo render VARIANT [options] -o OUT

Renders frames of a variant (theatre, tableau or drape) as a host does: one sequence, frames in
order. OUT is an image sequence by its extension, with #### for the frame number (.png and .tif
8 or 16 bits, .exr half float, .jpg, .pam), a video (.mp4 H.264, .mov ProRes 4444 with alpha,
through the ffmpeg program), or null: to render and discard (for timing). A frame file appears
only when complete; frames finished before an error stay. A line after the render sums it up
(frames, rate, time, frames a second, output) unless --quiet is given.

)";

constexpr const char *kExportHelp = R"(usage: velumo export VARIANT [options] -o OUT.####.obj

Renders like `velumo render` and writes, for each frame, the cloth mesh exactly as the plug-in
handed it to the rasteriser, after placement, as 3D programs read it: Y up, x right, z towards
the viewer, the frame's centre at the origin and its height --scale units (default 1). Each
sheet is one named object (theatre: left_curtain and right_curtain; tableau; drape) with v, vt
(the cloth grid's texture coordinates, with or without --texture), vn, and f with 1-based
indices.

)";

// Shared by both commands and printed after their option lists.
constexpr const char *kExitStatus = R"(
Exit status: 0 done, 2 bad command line, 3 bad input file, 4 output not writable or disk full,
5 the plug-in failed (a frame it could not draw is named), 6 not enough memory, 7 the ffmpeg
program that video needs is not installed.
)";

// Both commands pass through here; help, job kind and name must belong to the same command.
// Failures leave as exceptions, so a return of 0 means the help was printed or the job finished.
int run(std::span<const std::string> words, const char *help, JobKind kind, const char *name) {
    if (wantsHelp(words)) {
        std::fputs(help, stdout);
        std::fputs("Options:\n", stdout);
        // The same name picks the options listed here and those parsed below.
        std::fputs(optionHelp(renderOptionTable(name)).c_str(), stdout);
        std::fputs(kExitStatus, stdout);
        return 0;
    }
    const RenderOptions options = parseRenderOptions(words, name);
    // The clock covers the whole job: opening files, loading the plug-in, rendering and finishing
    // the output. The rate in the summary can therefore be lower than the one on the progress
    // line, which starts counting just before the sequence is set up.
    const auto start = std::chrono::steady_clock::now();
    const JobSummary done = runRenderJob(options, kind);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The first rate is the footage's, the second the speed of the run: 125 frames at 25 fps done
    // in 2.5 s read as 50.0 frames a second. Frames are summed over the ranges, so 0-9 and 20-24
    // count as 15. It goes to standard error, keeping standard output free.
    if (!options.quiet)
        std::fprintf(stderr, "velumo: %lld frames at %s fps in %.1f s (%.1f frames a second) to %s\n",
                     done.frames, done.fps.text().c_str(), seconds,
                     seconds > 0 ? static_cast<double>(done.frames) / seconds : 0.0,
                     options.output.c_str());
    return 0;
}

}  // namespace

int renderCommand(std::span<const std::string> words) {
    return run(words, kRenderHelp, JobKind::Render, "render");
}

int exportCommand(std::span<const std::string> words) {
    return run(words, kExportHelp, JobKind::Export, "export");
}

}  // namespace velumo::cli
