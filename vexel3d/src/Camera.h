// The fixed camera of the public header: a parallel view along +z through the centre pixel, one
// vertex unit to one pixel at every depth.
#pragma once

#include <span>

#include "VecMath.h"
#include "Vexel3D.h"

namespace vexel3d {

// Unit vector from any surface point toward the viewer.
inline constexpr Vec3 kToViewer{0, 0, -1};

// Far beyond any frame: vertices farther from the origin in any coordinate are not drawn, which
// keeps every later product finite.
inline constexpr float kCoordinateLimit = 1e7f;

struct Camera {
    float centreX = 0, centreY = 0;
    // The depth test compares nearness, farDepth - z + 1: at least 1 for every vertex of the draw,
    // so that a cleared depth buffer (0) is behind everything, and small where the mesh is, so
    // that its float steps stay fine.
    float farDepth = 0;

    float nearness(float z) const { return farDepth - z + 1.0f; }
};

// The camera for one draw of `vertices`.
inline Camera makeCamera(int centreX, int centreY, std::span<const MeshVertex> vertices) {
    Camera c;
    c.centreX = float(centreX);
    c.centreY = float(centreY);
    float far = -kCoordinateLimit;
    for (const MeshVertex &v : vertices)
        if (v.z > far && v.z <= kCoordinateLimit) far = v.z;  // false for NaN
    c.farDepth = far;
    return c;
}

}  // namespace vexel3d
