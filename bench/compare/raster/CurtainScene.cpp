/*
 * Fills the material, texture, light and glass records of a scene with fixed default values; only
 * the colour texture depends on the caller.
 */
#include "CurtainScene.h"

#include <cmath>
#include <cstring>

namespace compare {
namespace {

constexpr float kPi = 3.141592f;  // the plug-ins' own value of pi
float radians(float degrees) {
    return degrees * kPi / 180.0f;
}

}  // namespace

CurtainScene makeCurtainScene(const Image &texture, bool textured) {
    CurtainScene scene;
    SceneMaterial &m = scene.material;
    std::strcpy(m.name, "Material#0");
    for (int c = 0; c < 3; ++c) {
        m.diffuse[c] = 128 / 255.0f;
        m.specular[c] = 1.0f;
    }
    m.shininess = 15 / 10.0f;
    // Zero strength makes MesaRenderer's specularLevel 0, so its shader skips the highlight
    // despite the white specular colour.
    m.shineStrength = 0 / 10.0f;
    m.transparency = -0 / 100.0f;
    m.selfIllumination = 25 / 100.0f;
    if (textured) {
        // MesaRenderer samples the texture only when present is set and this name is not empty, so
        // both are filled together.
        MaterialMap &map = m.maps[VX_MAP_TEXTURE];
        std::strcpy(map.name, "Texture");
        map.amount = 100 / 100.0f;
        map.uScale = map.vScale = 1.0f;
        SceneTexture &colour = scene.textures[VX_TEX_COLOR];
        colour.present = 1;
        colour.width = texture.width;
        colour.height = texture.height;
        colour.pixels = texture.pixels.data();
    }

    SceneLight &light = scene.light;
    std::strcpy(light.name, "LightOne");
    // "Rotate UV" 0 and "Rotate WV" 45 degrees; each product rounded to float as the driver does.
    const float u = radians(0), w = radians(45);
    // With w at 45 degrees, r and the z coordinate are both about 1414.2; u = 0 puts all of r on
    // x, so the light stands near (1414.2, 0, 1414.2).
    const float r = std::cos(w) * 2000.0f;
    light.position[2] = std::sin(w) * 2000.0f;
    light.position[0] = std::cos(u) * r;
    light.position[1] = std::sin(u) * r;
    for (float &c : light.color) c = 1.0f;
    light.intensity = 100 / 100.0f;

    scene.glass.opticalCoefficient = 15 / 10.0f;
    scene.glass.refraction = -50 / 10.0f;
    scene.glass.aberration = 20.0f;
    return scene;
}

}  // namespace compare
