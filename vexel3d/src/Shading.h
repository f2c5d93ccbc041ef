// The lighting formula of the public header, evaluated at one point of the surface.
#pragma once

#include "Camera.h"
#include "VecMath.h"
#include "Vexel3D.h"

namespace vexel3d {

struct Lighting {
    Vec3 lightPosition;
    Rgb light;  // colour x intensity
    Rgb ambient, diffuse, specular;
    float specularLevel = 0;
    float exponent = 0;
    float selfIllumination = 0;
    float opacity = 1;
};

// Reads the material and light records, turning anything not finite into a harmless value. Either
// may be null: a mid-grey material, a white light at the default place.
Lighting makeLighting(const SceneMaterial *material, const SceneLight *light);

// Colour at point p with the unit normal n already turned toward the viewer; base replaces the
// diffuse colour (a texture may have changed it).
Rgb shade(const Lighting &lighting, Vec3 p, Vec3 n, Rgb base);

}  // namespace vexel3d
