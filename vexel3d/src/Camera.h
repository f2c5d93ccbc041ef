// The fixed camera of the public header: an eye on the axis through the centre pixel, 4 x width in
// front of the picture plane z = width / 5, looking along +z.
#pragma once

#include "VecMath.h"

namespace vexel3d {

struct Camera {
    float centreX = 0, centreY = 0;
    float pictureDepth = 0;  // depth drawn one to one
    float eyeDistance = 1;   // from the eye to the picture plane
    float nearDepth = 0;     // nothing nearer than this is drawn

    Vec3 eye() const { return {0, 0, pictureDepth - eyeDistance}; }
    // Screen scale at depth z; larger is nearer. Only meaningful for z > nearDepth.
    float scaleAt(float z) const { return eyeDistance / (z - eye().z); }
};

inline Camera makeCamera(int width, int centreX, int centreY) {
    Camera c;
    c.centreX = float(centreX);
    c.centreY = float(centreY);
    c.pictureDepth = float(width) / 5.0f;
    c.eyeDistance = 4.0f * float(width);
    c.nearDepth = c.eye().z + c.eyeDistance / 64.0f;
    return c;
}

}  // namespace vexel3d
