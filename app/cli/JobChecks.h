// Checks of a render or export made before anything is loaded or written: the frames must have
// host times, and no file the job writes may be one it reads.
#pragma once

#include "app/cli/RenderOptions.h"

namespace velumo::cli {

// The last frame number whose time, and the sequence's length after it, fit the host's time type.
long long lastFrameWithHostTime();

// Throws a usage error when a frame has no host time, or when an output (-o, --picture,
// --save-preset) is, or in a sequence would overwrite, an existing input file (--input and the
// texture layers, a sequence's frames in the range) or another output.
void checkJobBeforeWriting(const RenderOptions &options);

}  // namespace velumo::cli
