// The material's texture maps and the glass settings, read once per draw.
//
// Per pixel, with T the colour map's texel, O the opacity map's, B the bump map's and E the
// reflection map's, a their amounts, and the lighting formula of the public header as shade():
//   base     = diffuse + (T - diffuse) x a_texture
//              ("Rough" and "Flat": lit x (1 + (T - 1) a))
//   normal   = turned by the gradient of B's luminance x a_bump x 100, in the surface's u, v frame
//   colour   = shade(base, normal) + (E - shade) x a_reflect, E looked up in a latitude-longitude
//              image by the view direction from an eye four widths in front, reflected (up is the
//              top row; the view axis the middle), bilinear in both qualities
//   opacity  = (1 + transparency) x (1 + (luminance(O) - 1) x a_opacity)
// Glass: the cloth is a clear surface over the background. What shows through it is the
// background displaced by the normal's screen components x refraction x optical coefficient x
// width / 400 pixels, red by (1 - aberration / 100) of that, blue by (1 + aberration / 100). Its
// own lit colour covers
//   opacity x (kGlassFacingShare + (1 - kGlassFacingShare) x (1 - |N.V|) ^ 5)
// of it, opacity as above: a little where it faces the viewer, nearly all at grazing angles, and
// nothing at full transparency, in proportion as the transparency grows.
#pragma once

#include "Texture.h"
#include "Vexel3D.h"

namespace vexel3d {

// Share of its own colour that glass shows where it faces the viewer, at no transparency.
inline constexpr float kGlassFacingShare = 0.3f;

struct MapSlot {
    const Texture *texture = nullptr;  // null: the map is not used
    float amount = 0;
    float uScale = 1, vScale = 1, uOffset = 0, vOffset = 0;
    // Level of detail (log2 of texels per pixel) on a triangle of this area in u, v per pixel.
    float level(float uvDensity) const;
};

struct Maps {
    MapSlot colour, opacity, bump, reflect;
    bool glass = false;
    float glassShift = 0;  // pixels per unit of normal
    float aberration = 0;  // share of the shift added to blue, taken from red
    bool usesUv() const { return colour.texture || opacity.texture || bump.texture; }
    bool seeThrough() const { return opacity.texture || glass; }
};

// `textures` holds the four images of the draw (colour, opacity, bump, reflection), already reset.
Maps readMaps(const SceneMaterial *material, const Texture textures[4], const GlassSettings *glass,
              int width);

}  // namespace vexel3d
