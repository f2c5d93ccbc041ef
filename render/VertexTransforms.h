// Placement of the render mesh in the frame: rotations about the origin and a translation.
#pragma once

#include <stdint.h>

#include "Vexel3D.h"

void translateVertices(float dx, float dy, float dz, int32_t count, MeshVertex *vertices);

// Each turns p toward q for a positive angle (radians): X turns (y, z), Y turns (x, z), Z turns
// (x, y). The normal turns with the position wherever the vertex carries one.
void rotateVerticesX(float angle, int32_t count, MeshVertex *vertices);
void rotateVerticesY(float angle, int32_t count, MeshVertex *vertices);
void rotateVerticesZ(float angle, int32_t count, MeshVertex *vertices);
