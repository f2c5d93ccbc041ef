// The records of one __RasterScene call for the default theatre with a colour texture, filled as
// the render driver fills them from the default parameter values.
#pragma once

#include "VelvetTexture.h"
#include "Vexel3D.h"

namespace compare {

struct CurtainScene {
    SceneMaterial material{};
    SceneTexture textures[VX_TEX_SLOTS]{};
    SceneLight light{};
    GlassSettings glass{};
};

// With textured, the scene refers to texture's pixels: texture must outlive it. Without, the
// colour map is absent and the cloth takes the diffuse colour.
CurtainScene makeCurtainScene(const Image &texture, bool textured);

}  // namespace compare
