// A run of `render` or `export`: one sequence of frames through the plug-in, as a host renders
// it, with the frames (and, for an export, the meshes) written as they come.
#pragma once

#include <functional>

#include "app/cli/Image.h"
#include "app/cli/RenderOptions.h"

namespace velumo::cli {

enum class JobKind { Render, Export };

// Pictures the caller already has in memory (the demo's own), used in place of files.
struct BuiltInLayers {
    const Image *input = nullptr;
    const Image *texture = nullptr;
};

// What a finished run did, for the line that sums it up.
struct JobSummary {
    long long frames = 0;
    FrameRate fps;
};

JobSummary runRenderJob(const RenderOptions &options, JobKind kind,
                        const BuiltInLayers &builtIn = {});

}  // namespace velumo::cli
