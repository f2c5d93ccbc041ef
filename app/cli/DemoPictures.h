// The two pictures the demo makes for itself: the stage the curtain opens on, and the velvet
// the curtain is made of. Both are procedural, so the demo needs no file.
#pragma once

#include "app/cli/Image.h"

namespace velumo::cli {

// A painted dusk backdrop with a moon and hills, above a plank floor lit by a warm spotlight.
Image stageBackdrop(int width, int height);
// Deep red velvet: fine vertical pile, a soft sheen that drifts across it, and a gold braid
// along the bottom edge.
Image velvetTexture(int width, int height);

}  // namespace velumo::cli
