// The records of one __RasterScene call: the material with its four maps, the four texture
// entries, the light and the glass settings, each zero-filled before its fields are set.
#pragma once

#include <stdint.h>

#include "Vexel3D.h"
#include "render/ParamConversion.h"
#include "render/TextureLayers.h"

struct SceneRecords {
    SceneMaterial material;
    SceneTexture textures[VX_TEX_SLOTS];
    SceneLight light;
    GlassSettings glass;
    void *textureCopies[VX_TEX_SLOTS];  // the packed images the entries point at; owned here
};

// `present` is indexed in check-out order (TextureLayerSlot).
void fillMaterial(SceneMaterial &material, const FrameSettings &settings,
                  const bool present[LayerCount]);
void fillLight(SceneLight &light, const FrameSettings &settings);
void fillGlass(GlassSettings &glass, const FrameSettings &settings);

// Fills every record and makes the packed copy of each present layer (at the 16-bit switch's
// channel width; `deep` marks the entries). False when a copy's pages were refused; the copies
// made so far stay in `textureCopies` for releaseSceneTextures.
bool assembleScene(SceneRecords &scene, const FrameSettings &settings,
                   const TextureLayer layers[LayerCount], bool deep);
void releaseSceneTextures(SceneRecords &scene);
