// The sRGB transfer curve. Worlds and the 8- and 16-bit files hold display-encoded values, as
// the plug-ins expect them; OpenEXR holds light itself, so it is converted on the way in and out.
#pragma once

namespace velumo::cli {

// Both take and give 0..1; values outside are clamped.
float srgbToLinear(float encoded);
float linearToSrgb(float linear);

}  // namespace velumo::cli
