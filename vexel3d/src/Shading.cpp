#include "Shading.h"

#include <algorithm>

namespace vexel3d {
namespace {

Rgb saneColour(const float c[3], float fallback) {
    return {sane(c[0], fallback), sane(c[1], fallback), sane(c[2], fallback)};
}

}  // namespace

Lighting makeLighting(const SceneMaterial *material, const SceneLight *light,
                      const Camera &camera) {
    Lighting l;
    l.eye = camera.eye();
    if (light) {
        l.lightPosition = {sane(light->position[0]), sane(light->position[1]),
                           -sane(light->position[2])};
        l.light = saneColour(light->color, 1) * sane(light->intensity, 1);
    } else {
        l.lightPosition = {1414.2f, 0, -1414.2f};
        l.light = {1, 1, 1};
    }
    if (material) {
        l.ambient = saneColour(material->ambient, 0);
        l.diffuse = saneColour(material->diffuse, 0.5f);
        l.specular = saneColour(material->specular, 0);
        l.specularLevel = std::clamp(sane(material->shineStrength) / 10.0f, 0.0f, 100.0f);
        l.exponent = std::clamp(sane(material->shininess) * 10.0f, 0.0f, 1000.0f);
        l.selfIllumination = clamp01(sane(material->selfIllumination));
        float t = std::fabs(sane(material->transparency));
        l.opacity = clamp01(1.0f - t);
    } else {
        l.diffuse = {0.5f, 0.5f, 0.5f};
    }
    return l;
}

Rgb shade(const Lighting &l, Vec3 p, Vec3 n, Rgb base) {
    Vec3 toLight = normalized(l.lightPosition - p);
    float nl = dot(n, toLight);
    float lit = nl > 0 ? nl : 0;
    float s = l.selfIllumination;
    Rgb c = l.ambient + base * (Rgb{s, s, s} + l.light * ((1 - s) * lit));
    if (nl > 0 && l.specularLevel > 0) {
        Vec3 toEye = normalized(l.eye - p);
        Vec3 r = n * (2 * nl) - toLight;
        float rv = dot(r, toEye);
        if (rv > 0) c = c + l.specular * l.light * (l.specularLevel * fastPow01(rv, l.exponent));
    }
    return clamp01(c);
}

}  // namespace vexel3d
