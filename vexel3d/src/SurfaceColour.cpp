#include "Frame.h"

namespace vexel3d {

Rgb surfaceColour(const Frame &frame, const Triangle &t, float x, float y) {
    if (frame.surface == Surface::Faceted) return t.flat;
    float w[3];
    weightsAt(t, x, y, w);
    const ViewVertex *v[3] = {&frame.vertices[t.corner[0]], &frame.vertices[t.corner[1]],
                              &frame.vertices[t.corner[2]]};
    if (frame.surface == Surface::Gouraud) {
        Rgb c;
        for (int k = 0; k < 3; ++k) {
            bool hasNormal = dot(v[k]->n, v[k]->n) > 0;
            c = c + (hasNormal ? v[k]->colour : t.flat) * w[k];
        }
        return c;
    }
    Vec3 p, n;
    for (int k = 0; k < 3; ++k) {
        p = p + v[k]->p * w[k];
        bool hasNormal = dot(v[k]->n, v[k]->n) > 0;
        n = n + (hasNormal ? v[k]->n * t.facing : t.faceNormal) * w[k];
    }
    n = normalized(n);
    if (dot(n, n) == 0) n = t.faceNormal;
    return shade(frame.lighting, p, n, frame.lighting.diffuse);
}

}  // namespace vexel3d
