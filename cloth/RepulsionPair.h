// The test of one pair of the neighbour repulsion, shared by every sweep that must reproduce the
// all-pairs loop of repelNeighbours float for float.
#pragma once

#include <math.h>
#include <stdint.h>

#include "cloth/ClothState.h"

struct RepulsionRadius {
    float r, r2;
};

inline RepulsionRadius repulsionRadius(const ClothState &cloth) {
    const float sx = cloth.clothExtent / static_cast<float>(cloth.columns - 1);
    const float sy = cloth.clothExtent / static_cast<float>(cloth.rows - 1);
    const float r = 1.5f * (sy > sx ? sy : sx);
    return {r, r * r};
}

constexpr int32_t repulsionWindow = 4;

// Node k's grid coordinates for the window test: sheet 2 shifted by one sheet in both directions.
inline RepulsionGridCoord repulsionGridCoord(const ClothState &cloth, int32_t k) {
    RepulsionGridCoord c{k / cloth.columns, k % cloth.columns};
    if (cloth.twoSheets && k >= cloth.sheetNodeCount) c.column += cloth.columns;
    return c;
}

// Nodes within four rows and four columns of each other never push each other.
inline bool insideWindow(const RepulsionGridCoord &a, const RepulsionGridCoord &i) {
    return (i.column >= a.column - repulsionWindow) & (i.column <= a.column + repulsionWindow) &
           (i.row >= a.row - repulsionWindow) & (i.row <= a.row + repulsionWindow);
}

// One test of the all-pairs loop: pushes p away from q when q is closer than the radius, and tells
// whether q was that close. The operations and their order are those of repelNeighbours, so that
// every float agrees with it.
inline bool repelFrom(float p[3], const ClothNode &q, RepulsionRadius radius) {
    float dx = p[0] - q.x;
    float dy = p[1] - q.y;
    float dz = p[2] - q.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (!(d2 < radius.r2)) return false;
    const float dist = static_cast<float>(sqrt(static_cast<double>(d2)));
    const float push = radius.r - dist;
    if (dist > 0.0001f) {
        dx = dx / dist;
        dy = dy / dist;
        dz = dz / dist;
    }
    p[0] = p[0] + push * dx;
    p[1] = p[1] + push * dy;
    p[2] = p[2] + push * dz;
    return true;
}
