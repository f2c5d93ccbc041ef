// The cloth's comparisons: the hashed repulsion against the all-pairs form, the hashed form's
// cost per node at the largest mesh against the default one, the whole step's cost per node at
// the largest theatre against the default one, the theatre's simulation over 100 frames against
// Blender's cloth modifier baking two 40 x 40 sheets with self-collision, and a theatre of two
// 200 x 200 sheets against Blender baking one 200 x 200 sheet with self-collision.
// Each case runs in a child process, so that its peak memory is its own.
//   compare_cloth [--blender-frames n] [--large-frames n]     (0 leaves Blender out)
// Prints "name: value" lines on standard output; notes go to standard error.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ClothScenes.h"
#include "cloth/Cloth.h"
#include "cloth/RepulsionGrid.h"
#include "cloth/RepulsionList.h"

namespace {

using Clock = std::chrono::steady_clock;
using Figures = std::map<std::string, double>;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> times) {
    std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(times.size() / 2), times.end());
    return times[times.size() / 2];
}

// The time of one `sweep` from the saved positions.
double sweepSeconds(ClothState &cloth, const std::vector<ClothNode> &saved,
                    void (*sweep)(ClothState &)) {
    std::copy(saved.begin(), saved.end(), cloth.current);
    const auto start = Clock::now();
    sweep(cloth);
    return secondsSince(start);
}

// The theatre at frame 99 of a sequence rendered with self-intersection on, swept by both forms in
// turn, so that a busy machine slows both alike. Both give the same positions, so the step's own
// (hashed) sweep prepares the state.
Figures theatreSweeps() {
    const auto theatre = clothbench::defaultTheatre(true);
    clothbench::runFrames(*theatre, 99);
    const auto saved = clothbench::currentNodes(*theatre);
    ClothState &cloth = theatre->cloth;
    std::vector<double> allPairs, grid;
    for (int round = 0; round < 15; ++round) {
        allPairs.push_back(sweepSeconds(cloth, saved, repelSweep));
        for (int k = 0; k < 60; ++k) grid.push_back(sweepSeconds(cloth, saved, repelSweepGrid));
    }
    return {{"all_pairs", median(allPairs)}, {"grid", median(grid)}};
}

Figures foldedGrid(int32_t size, int repeats) {
    const auto sheet = clothbench::foldedSheet(size, size);
    const auto saved = clothbench::currentNodes(*sheet);
    ClothState &cloth = sheet->cloth;
    repelSweepGrid(cloth);  // the scratch memory, once
    std::vector<double> times;
    for (int k = 0; k < repeats; ++k) times.push_back(sweepSeconds(cloth, saved, repelSweepGrid));
    const double seconds = median(times);
    return {{"seconds", seconds},
            {"nodes", double(cloth.nodeCount)},
            {"scratch_mb", double(sheet->scratch.repulsion.bytes) / (1024.0 * 1024.0)}};
}

// Frames 0 to 99 of the default theatre as a host renders them in order: a restart at frame 0
// (the placed cloth), then four steps per frame. The median of five runs, each from a new cloth,
// and what the repulsion did in the last one.
Figures theatreFrames(bool selfIntersection) {
    std::vector<double> times;
    RepulsionList l{};
    for (int run = 0; run < 5; ++run) {
        const auto theatre = clothbench::defaultTheatre(selfIntersection);
        const auto start = Clock::now();
        clothbench::runFrames(*theatre, 99);
        times.push_back(secondsSince(start));
        l = theatre->scratch.nearPairs;
    }
    return {{"seconds", median(times)},          {"sweeps", double(l.sweeps)},
            {"builds", double(l.builds)},        {"listless", double(l.listlessBuildsMade)},
            {"escaped", double(l.escapedNodes)}, {"finished", double(l.finishedSweeps)},
            {"hashed", double(l.hashedSweeps)}};
}

// The theatre of two size x size sheets with self-intersection on: `frames` frames of four steps
// from the placed cloth, each timed on its own, as Blender's frames are from its rest state.
Figures largeTheatreFrames(int32_t size, int frames) {
    ClothSetup setup = theatreDefaults();
    setup.columns = setup.rows = size;
    TestCloth theatre(setup);
    double total = 0;
    for (int frame = 0; frame < frames; ++frame) {
        const auto start = Clock::now();
        clothbench::runFrames(theatre, 1);
        total += secondsSince(start);
    }
    return {
        {"seconds", total}, {"frames", double(frames)}, {"nodes", double(theatre.cloth.nodeCount)}};
}

// The whole step (forces, integration, relaxation, repulsion, normals) of the theatre of two
// size x size sheets with self-intersection on, per node: steps 4 to 15 (frames 1 to 3) of a new
// cloth, so that both sizes are timed over the same part of the motion; the median over
// `repeats` cloths.
Figures theatreStepPerNode(int32_t size, int repeats) {
    ClothSetup setup = theatreDefaults();
    setup.columns = setup.rows = size;
    std::vector<double> times;
    double nodes = 0;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        TestCloth theatre(setup);
        nodes = double(theatre.cloth.nodeCount);
        runSteps(theatre.cloth, 4);
        const auto start = Clock::now();
        runSteps(theatre.cloth, 12);
        times.push_back(secondsSince(start) / 12);
    }
    return {{"seconds", median(times)}, {"nodes", nodes}};
}

struct CaseResult {
    Figures figures;
    double peakMegabytes = 0;
    bool ok = false;
};

std::string drain(int fd) {
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, std::size_t(got));
    close(fd);
    return text;
}

// Waits for the child and takes its peak resident memory; false when it did not exit cleanly.
bool reap(pid_t child, CaseResult &result) {
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return false;
    result.peakMegabytes = double(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `work` in a child process and reads its figures back through a pipe.
CaseResult runCase(const std::function<Figures()> &work) {
    CaseResult result;
    int channel[2];
    if (pipe(channel) != 0) return result;
    const pid_t child = fork();
    if (child < 0) return result;
    if (child == 0) {
        close(channel[0]);
        std::string text;
        for (const auto &[name, value] : work()) text += name + " " + std::to_string(value) + "\n";
        const bool written = write(channel[1], text.data(), text.size()) == ssize_t(text.size());
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    const std::string text = drain(channel[0]);
    result.ok = reap(child, result);
    char name[64];
    double value;
    for (const char *line = text.c_str(); std::sscanf(line, "%63s %lf", name, &value) == 2;) {
        result.figures[name] = value;
        line = std::strchr(line, '\n');
        if (line == nullptr) break;
        ++line;
    }
    return result;
}

// Blender headless on the bake script beside this program's source; its own clock times the
// frames, without the start of the application.
CaseResult runBlender(int frames, int side, int sheets) {
    CaseResult result;
    int channel[2];
    if (pipe(channel) != 0) return result;
    const std::string script = std::string(VELUMO_COMPARE_CLOTH_DIR) + "/blender_bake.py";
    const std::string frameText = std::to_string(frames), sideText = std::to_string(side),
                      sheetText = std::to_string(sheets);
    const pid_t child = fork();
    if (child < 0) return result;
    if (child == 0) {
        close(channel[0]);
        dup2(channel[1], STDOUT_FILENO);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, STDERR_FILENO);
        execlp("blender", "blender", "-b", "--factory-startup", "-noaudio", "--python-exit-code",
               "1", "-P", script.c_str(), "--", frameText.c_str(), sideText.c_str(),
               sheetText.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(channel[1]);
    const std::string text = drain(channel[0]);
    const bool exited = reap(child, result);
    for (const char *key : {"blender_seconds", "blender_frames", "blender_vertices"}) {
        const auto at = text.find(std::string(key) + ": ");
        if (at != std::string::npos) {
            result.figures[key] = std::atof(text.c_str() + at + std::strlen(key) + 2);
        }
    }
    result.ok = exited && result.figures.count("blender_seconds") == 1;
    return result;
}

void print(const char *name, double value) {
    std::printf("%s: %.4g\n", name, value);
}

}  // namespace

int main(int argc, char **argv) {
    int blenderFrames = 100, largeFrames = 3;
    for (int k = 1; k + 1 < argc; ++k) {
        if (std::strcmp(argv[k], "--blender-frames") == 0) blenderFrames = std::atoi(argv[k + 1]);
        if (std::strcmp(argv[k], "--large-frames") == 0) largeFrames = std::atoi(argv[k + 1]);
    }
    std::fprintf(stderr, "compare_cloth: repulsion at the default theatre, frame 99\n");
    const CaseResult sweeps = runCase(theatreSweeps);
    std::fprintf(stderr, "compare_cloth: repulsion on folded sheets of 40 x 40 and 1000 x 1000\n");
    const CaseResult small = runCase([] { return foldedGrid(40, 2001); });
    const CaseResult large = runCase([] { return foldedGrid(1000, 5); });
    std::fprintf(stderr, "compare_cloth: the theatre over 100 frames, median of 5 runs\n");
    const CaseResult frames = runCase([] { return theatreFrames(true); });
    const CaseResult framesOff = runCase([] { return theatreFrames(false); });
    std::fprintf(stderr, "compare_cloth: Blender's cloth over %d frames\n", blenderFrames);
    const CaseResult blender = blenderFrames > 0 ? runBlender(blenderFrames, 40, 2) : CaseResult{};
    if (!blender.ok)
        std::fprintf(stderr,
                     "compare_cloth: blender is absent or failed, its 40 x 40 figures are skipped "
                     "(Debian blender)\n");
    std::fprintf(stderr, "compare_cloth: whole steps of the theatre at 40 x 40 and 1000 x 1000\n");
    const CaseResult smallStep = runCase([] { return theatreStepPerNode(40, 201); });
    const CaseResult largeStep = runCase([] { return theatreStepPerNode(1000, 3); });
    std::fprintf(stderr,
                 "compare_cloth: %d frames of the 200 x 200 theatre and of Blender's "
                 "200 x 200 sheet\n",
                 largeFrames);
    const CaseResult largeFramesRun =
        runCase([largeFrames] { return largeTheatreFrames(200, largeFrames); });
    const CaseResult blenderLarge =
        blenderFrames > 0 && largeFrames > 0 ? runBlender(largeFrames, 200, 1) : CaseResult{};
    if (!blenderLarge.ok) {
        std::fprintf(stderr,
                     "compare_cloth: blender is absent or failed, its 200 x 200 figures are "
                     "skipped (Debian blender)\n");
    }

    bool ok = sweeps.ok && small.ok && large.ok && frames.ok && framesOff.ok && smallStep.ok &&
              largeStep.ok && largeFramesRun.ok;
    if (!ok) {
        std::fprintf(stderr, "compare_cloth: a case failed\n");
        return 1;
    }
    const double allPairsSweep = sweeps.figures.at("all_pairs");
    const double gridSweep = sweeps.figures.at("grid");
    const double smallPerNode = small.figures.at("seconds") / small.figures.at("nodes");
    const double largePerNode = large.figures.at("seconds") / large.figures.at("nodes");
    const double framesSeconds = frames.figures.at("seconds") / 100;
    const double framesOffSeconds = framesOff.figures.at("seconds") / 100;
    print("repulsion_theatre_all_pairs_over_grid_ratio", allPairsSweep / gridSweep);
    print("repulsion_per_node_1000x1000_over_40x40_ratio", largePerNode / smallPerNode);
    if (blender.ok) {
        const double blenderFrame =
            blender.figures.at("blender_seconds") / blender.figures.at("blender_frames");
        print("cloth_blender_over_theatre_frame_time_ratio", blenderFrame / framesSeconds);
    }
    const double smallStepPerNode = smallStep.figures.at("seconds") / smallStep.figures.at("nodes");
    const double largeStepPerNode = largeStep.figures.at("seconds") / largeStep.figures.at("nodes");
    print("step_per_node_1000x1000_over_40x40_ratio", largeStepPerNode / smallStepPerNode);
    const double largeFrameSeconds =
        largeFramesRun.figures.at("seconds") / largeFramesRun.figures.at("frames");
    if (blenderLarge.ok) {
        const double blenderFrame =
            blenderLarge.figures.at("blender_seconds") / blenderLarge.figures.at("blender_frames");
        print("cloth_blender_200x200_over_theatre_200x200_frame_time_ratio",
              blenderFrame / largeFrameSeconds);
    }
    print("repulsion_theatre_all_pairs_ms_per_sweep", allPairsSweep * 1e3);
    print("repulsion_theatre_grid_us_per_sweep", gridSweep * 1e6);
    print("repulsion_theatre_both_sweeps_peak_mb", sweeps.peakMegabytes);
    print("repulsion_grid_40x40_ns_per_node", smallPerNode * 1e9);
    print("repulsion_grid_40x40_peak_mb", small.peakMegabytes);
    print("repulsion_grid_40x40_scratch_mb", small.figures.at("scratch_mb"));
    print("repulsion_grid_1000x1000_ns_per_node", largePerNode * 1e9);
    print("repulsion_grid_1000x1000_peak_mb", large.peakMegabytes);
    print("repulsion_grid_1000x1000_scratch_mb", large.figures.at("scratch_mb"));
    print("theatre_100_frames_self_intersection_median_of_5_ms_per_frame", framesSeconds * 1e3);
    print("theatre_100_frames_self_intersection_peak_mb", frames.peakMegabytes);
    print("theatre_100_frames_repulsion_sweeps", frames.figures.at("sweeps"));
    print("theatre_100_frames_repulsion_list_builds", frames.figures.at("builds"));
    print("theatre_100_frames_repulsion_builds_without_lists", frames.figures.at("listless"));
    print("theatre_100_frames_repulsion_nodes_escaped_mid_sweep", frames.figures.at("escaped"));
    print("theatre_100_frames_repulsion_sweeps_finished_hashed", frames.figures.at("finished"));
    print("theatre_100_frames_repulsion_hashed_sweeps", frames.figures.at("hashed"));
    print("theatre_100_frames_no_self_intersection_median_of_5_ms_per_frame",
          framesOffSeconds * 1e3);
    print("theatre_100_frames_no_self_intersection_peak_mb", framesOff.peakMegabytes);
    if (blender.ok) {
        print("blender_two_40x40_sheets_ms_per_frame",
              blender.figures.at("blender_seconds") / blender.figures.at("blender_frames") * 1e3);
        print("blender_two_40x40_sheets_peak_mb", blender.peakMegabytes);
    }
    print("step_theatre_40x40_ns_per_node", smallStepPerNode * 1e9);
    print("step_theatre_1000x1000_ns_per_node", largeStepPerNode * 1e9);
    print("step_theatre_1000x1000_peak_mb", largeStep.peakMegabytes);
    print("theatre_200x200_self_intersection_ms_per_frame", largeFrameSeconds * 1e3);
    print("theatre_200x200_self_intersection_frames", largeFramesRun.figures.at("frames"));
    print("theatre_200x200_peak_mb", largeFramesRun.peakMegabytes);
    if (blenderLarge.ok) {
        print("blender_one_200x200_sheet_ms_per_frame",
              blenderLarge.figures.at("blender_seconds") /
                  blenderLarge.figures.at("blender_frames") * 1e3);
        print("blender_one_200x200_sheet_frames", blenderLarge.figures.at("blender_frames"));
        print("blender_one_200x200_sheet_peak_mb", blenderLarge.peakMegabytes);
    }
    return 0;
}
