/*
 * Rotates and shifts mesh vertices in place. The three rotations differ only in the pair of
 * coordinates they hand to one shared loop, which turns position and normal alike; a shift leaves
 * normals alone, as it changes no direction. Rotations are about the origin, so a mesh shifted
 * beforehand would swing around it.
 */
#include "render/VertexTransforms.h"

#include <math.h>

namespace {
// The pair a rotation turns, as members of the position and of the normal.
struct RotationPlane {
    float MeshVertex::*p;
    float MeshVertex::*q;
    float MeshVertex::*np;
    float MeshVertex::*nq;
};

void turn(float &p, float &q, float c, float s) {
    // The second line needs p from before the turn. A right angle takes (1, 0) to (0, 1).
    const float oldP = p;
    const float oldQ = q;
    p = oldP * c - oldQ * s;
    q = oldP * s + oldQ * c;
}

void rotate(RotationPlane plane, float angle, int32_t count, MeshVertex *vertices) {
    const float c = static_cast<float>(cos(angle));
    const float s = static_cast<float>(sin(angle));
    for (int32_t i = 0; i < count; ++i) {
        MeshVertex &v = vertices[i];
        turn(v.*plane.p, v.*plane.q, c, s);
        if (v.normalCount != 0) turn(v.*plane.np, v.*plane.nq, c, s);
    }
}
}  // namespace

void translateVertices(float dx, float dy, float dz, int32_t count, MeshVertex *vertices) {
    for (int32_t i = 0; i < count; ++i) {
        vertices[i].x += dx;
        vertices[i].y += dy;
        vertices[i].z += dz;
    }
}

void rotateVerticesX(float angle, int32_t count, MeshVertex *vertices) {
    rotate({&MeshVertex::y, &MeshVertex::z, &MeshVertex::ny, &MeshVertex::nz}, angle, count,
           vertices);
}

void rotateVerticesY(float angle, int32_t count, MeshVertex *vertices) {
    // With x first in the pair, a positive angle takes x towards z.
    rotate({&MeshVertex::x, &MeshVertex::z, &MeshVertex::nx, &MeshVertex::nz}, angle, count,
           vertices);
}

void rotateVerticesZ(float angle, int32_t count, MeshVertex *vertices) {
    rotate({&MeshVertex::x, &MeshVertex::y, &MeshVertex::nx, &MeshVertex::ny}, angle, count,
           vertices);
}
