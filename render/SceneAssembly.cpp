/*
 * Builds the material, light, glass and texture records for one raster call and owns the packed
 * images they point at. One binding table drives both halves of the work: fillMaterial switches on
 * the map of each present layer, and assembleScene packs that layer's pixels into the texture
 * entry the table names. The entries share their pointers with textureCopies, so
 * releaseSceneTextures may run only after the raster call.
 */
#include "render/SceneAssembly.h"

#include <math.h>
#include <string.h>

#include "platform/PageAlloc.h"
#include "render/PixelCopies.h"

namespace {
// Each map in use: its material slot and name, the texture entry that holds its image, and the
// layer it comes from.
struct MapBinding {
    int slot;
    const char *name;
    int entry;
    TextureLayerSlot layer;
};
constexpr MapBinding kMaps[] = {
    {VX_MAP_TEXTURE, "Texture", VX_TEX_COLOR, LayerTexture},
    {VX_MAP_OPACITY, "Opacity", VX_TEX_OPACITY, LayerOpacity},
    {VX_MAP_BUMP, "Bump", VX_TEX_BUMP, LayerBump},
    {VX_MAP_REFLECT, "Reflect", VX_TEX_REFLECT, LayerReflection},
};

float amountOf(const FrameSettings &s, TextureLayerSlot layer) {
    switch (layer) {
        case LayerTexture:
            return s.texturePercent;
        case LayerOpacity:
            return s.opacityPercent;
        case LayerBump:
            return s.bumpPercent;
        // LayerReflection arrives here, and so would a slot added to the enum without a case of
        // its own.
        default:
            return s.reflectionPercent;
    }
}

void copyRgb(float out[3], const float in[3]) {
    for (int i = 0; i < 3; ++i) out[i] = in[i];
}
}  // namespace

void fillMaterial(SceneMaterial &m, const FrameSettings &s, const bool present[LayerCount]) {
    memset(&m, 0, sizeof m);
    strcpy(m.name, "Material#0");
    copyRgb(m.diffuse, s.diffuse);
    copyRgb(m.specular, s.specular);
    m.shininess = s.shininess;
    m.shineStrength = s.shineStrength;
    m.transparency = s.transparency;
    m.selfIllumination = s.selfIllumination;
    for (const MapBinding &binding : kMaps) {
        // The map of an absent layer stays zero, with an empty name and an amount of 0.
        if (!present[binding.layer]) continue;
        MaterialMap &map = m.maps[binding.slot];
        strcpy(map.name, binding.name);
        map.amount = amountOf(s, binding.layer);
        // The zero fill leaves a scale of 0, so both scales have to be set for a map in use.
        map.uScale = 1.0f;
        map.vScale = 1.0f;
    }
}

void fillLight(SceneLight &light, const FrameSettings &s) {
    memset(&light, 0, sizeof light);
    strcpy(light.name, "LightOne");
    // Puts the light 2000 units from the origin: rotateWV lifts it towards z and rotateUV turns it
    // in the x, y plane, both in radians. Two zero angles give (2000, 0, 0).
    const float r = static_cast<float>(cos(s.rotateWV) * 2000.0);
    light.position[2] = static_cast<float>(sin(s.rotateWV) * 2000.0);
    light.position[0] = static_cast<float>(cos(s.rotateUV) * r);
    light.position[1] = static_cast<float>(sin(s.rotateUV) * r);
    copyRgb(light.color, s.lightColor);
    light.intensity = s.lightIntensity;
}

void fillGlass(GlassSettings &glass, const FrameSettings &s) {
    memset(&glass, 0, sizeof glass);
    glass.enabled = s.glass;
    glass.opticalCoefficient = s.opticalCoefficient;
    glass.refraction = s.refraction;
    glass.aberration = s.aberration;
}

bool assembleScene(SceneRecords &scene, const FrameSettings &settings,
                   const TextureLayer layers[LayerCount], bool deep) {
    // Nulls textureCopies as well, which makes textureToPacked allocate. Copies from an earlier
    // call must be released before this, or their pointers are lost.
    memset(&scene, 0, sizeof scene);
    bool present[LayerCount];
    for (int i = 0; i < LayerCount; ++i) present[i] = layers[i].data != nullptr;
    fillMaterial(scene.material, settings, present);
    fillLight(scene.light, settings);
    fillGlass(scene.glass, settings);
    for (const MapBinding &binding : kMaps) {
        const TextureLayer &layer = layers[binding.layer];
        if (layer.data == nullptr) continue;
        // A reference into the record, so the new image is already registered for release if a
        // later layer fails.
        void *&copy = scene.textureCopies[binding.entry];
        textureToPacked(&copy, layer.data, layer.width, layer.height, layer.stride);
        if (copy == nullptr) return false;
        SceneTexture &entry = scene.textures[binding.entry];
        entry.present = 1;
        entry.width = layer.width;
        entry.height = layer.height;
        entry.pixels = copy;
        entry.deep = deep ? 1 : 0;
    }
    return true;
}

void releaseSceneTextures(SceneRecords &scene) {
    for (void *&copy : scene.textureCopies) {
        pageRelease(copy);
        // A second release then no longer sees the old pointer. The pixels fields of the entries
        // are not reset and must not be used from here on.
        copy = nullptr;
    }
}
