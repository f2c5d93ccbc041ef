// The lighting formula and the perspective-correct interpolation, four pixels at a time.
#pragma once

#include "Shading.h"
#include "Simd.h"

namespace vexel3d {

struct Colour4 {
    F4 r, g, b;
};

// The lighting constants broadcast into four lanes, made once per draw.
struct Lighting4 {
    F4 eye[3], lightPosition[3], light[3];
    F4 ambient[3], diffuse[3], specular[3];
    F4 specularLevel, exponent, selfIllumination;
    F4 specularCutoff;  // below it R.V ^ exponent is under 2^-16: the power is not worth taking
};

Lighting4 broadcast(const Lighting &lighting);

// x ^ e for x in [0, 1], e >= 0, per lane (relative error below 1e-5).
F4 pow01(F4 x, F4 e);

// The formula of the public header at points p with unit normals n turned toward the viewer.
Colour4 shade4(const Lighting4 &l, const F4 p[3], const F4 n[3], const F4 base[3]);

}  // namespace vexel3d
