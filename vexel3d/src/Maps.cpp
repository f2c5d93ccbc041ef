/*
 * Reduces the material and glass records to per-draw values, passing their floats through sane()
 * before use. A slot points at the caller's texture, so the textures must outlive the Maps. A null
 * pointer marks a map as unused, and level() needs a slot that has a texture.
 */
#include "Maps.h"

#include <algorithm>
#include <cmath>

#include "VecMath.h"

namespace vexel3d {
namespace {

MapSlot slot(const MaterialMap &m, const Texture &t) {
    MapSlot s;
    float amount = sane(m.amount);
    if (m.name[0] == 0 || !t.present() || amount == 0) return s;
    s.texture = &t;
    s.amount = std::clamp(amount, -10.0f, 10.0f);
    // A named map with zero scales is a record filled by hand: take the plug-ins' 1.
    s.uScale = sane(m.uScale) != 0 ? sane(m.uScale) : 1;
    s.vScale = sane(m.vScale) != 0 ? sane(m.vScale) : 1;
    s.uOffset = sane(m.uOffset);
    s.vOffset = sane(m.vOffset);
    return s;
}

}  // namespace

float MapSlot::level(float uvDensity) const {
    float texels =
        uvDensity * std::fabs(uScale * vScale) * float(texture->width()) * float(texture->height());
    // The ratio is an area, so half its log2 is the level per side: 16 texels per pixel give 2.
    // Magnified textures stay at level 0.
    return texels > 1 ? 0.5f * std::log2(texels) : 0;
}

Maps readMaps(const SceneMaterial *material, const Texture textures[4], const GlassSettings *glass,
              int width) {
    Maps m;
    if (material) {
        m.colour = slot(material->maps[VX_MAP_TEXTURE], textures[VX_TEX_COLOR]);
        m.opacity = slot(material->maps[VX_MAP_OPACITY], textures[VX_TEX_OPACITY]);
        m.bump = slot(material->maps[VX_MAP_BUMP], textures[VX_TEX_BUMP]);
        m.reflect = slot(material->maps[VX_MAP_REFLECT], textures[VX_TEX_REFLECT]);
    }
    if (glass && glass->enabled) {
        m.glass = true;
        float shift =
            sane(glass->refraction) * sane(glass->opticalCoefficient) * float(width) / 400;
        // Limits the displacement to one frame width per unit of normal, either way.
        m.glassShift = std::clamp(shift, -float(width), float(width));
        m.aberration = std::clamp(sane(glass->aberration) / 100, 0.0f, 10.0f);
    }
    return m;
}

}  // namespace vexel3d
