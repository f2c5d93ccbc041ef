// A procedural stage velvet: deep red pile with a fine diamond weave and a gold braid near the
// hem, in blue, green, red, alpha order as the plug-ins pack textures.
#pragma once

#include "Image.h"

namespace compare {

Image makeVelvetTexture(int size);

}  // namespace compare
