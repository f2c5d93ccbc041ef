/*
 * Turns the public material and light records into the constants of the lighting formula, and
 * evaluates that formula at a single point. Ranges are enforced here, once, so the kernel can use
 * the values unchecked.
 */
#include "Shading.h"

#include <algorithm>

#include "ShadeKernel.h"

namespace vexel3d {
namespace {

Rgb saneColour(const float c[3], float fallback) {
    return {sane(c[0], fallback), sane(c[1], fallback), sane(c[2], fallback)};
}

}  // namespace

Lighting makeLighting(const SceneMaterial *material, const SceneLight *light) {
    Lighting l;
    if (light) {
        // z changes sign between the record and the renderer, whose viewer is along -z: a light at
        // z = 500 lands at -500, on the viewer's side.
        l.lightPosition = {sane(light->position[0]), sane(light->position[1]),
                           -sane(light->position[2])};
        l.light = saneColour(light->color, 1) * sane(light->intensity, 1);
    } else {
        // About 2000 units from the origin, halfway between +x and the viewer's direction.
        l.lightPosition = {1414.2f, 0, -1414.2f};
        l.light = {1, 1, 1};
    }
    if (material) {
        l.ambient = saneColour(material->ambient, 0);
        l.diffuse = saneColour(material->diffuse, 0.5f);
        l.specular = saneColour(material->specular, 0);
        // A strength of 10 gives level 1, and 0 switches highlights off. Below, a shininess of 25
        // gives exponent 250.
        l.specularLevel = std::clamp(sane(material->shineStrength) / 10.0f, 0.0f, 100.0f);
        l.exponent = std::clamp(sane(material->shininess) * 10.0f, 0.0f, 1000.0f);
        l.selfIllumination = clamp01(sane(material->selfIllumination));
        // The sign is ignored: 0.3 and -0.3 both give opacity 0.7.
        float t = std::fabs(sane(material->transparency));
        l.opacity = clamp01(1.0f - t);
    } else {
        l.diffuse = {0.5f, 0.5f, 0.5f};
    }
    return l;
}

// Broadcasts the constants anew on each call, exp2 included, so it suits single points rather than
// pixel loops.
Rgb shade(const Lighting &l, Vec3 p, Vec3 n, Rgb base) {
    // One formula for vertices, faces and pixels: the four-lane one, in lane 0.
    Lighting4 l4 = broadcast(l);
    F4 p4[3] = {F4(p.x), F4(p.y), F4(p.z)}, n4[3] = {F4(n.x), F4(n.y), F4(n.z)};
    F4 b4[3] = {F4(base.r), F4(base.g), F4(base.b)};
    Colour4 c = shade4(l4, p4, n4, b4);
    return {_mm_cvtss_f32(c.r.v), _mm_cvtss_f32(c.g.v), _mm_cvtss_f32(c.b.v)};
}

}  // namespace vexel3d
