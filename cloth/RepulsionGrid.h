// Neighbour repulsion over the whole cloth through a spatial hash, in time linear in the nodes.
//
// repelSweepGrid gives the same positions, bit for bit, as repelNeighbours(a) run for every node a
// in increasing order: for each a it tests, in increasing i, exactly the nodes that the all-pairs
// loop would find within the radius at the moment of their test, with the same float operations.
// The hash only narrows down which i can pass that test; it never decides a push.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "cloth/ClothState.h"
#include "cloth/RepulsionPair.h"

#if defined(__SSE2__)
// Four entries in a row, one field per register, lane q for entry q; `node` holds the indices'
// bits.
struct RepulsionEntries4 {
    __m128 x, y, z, node;
};

inline RepulsionEntries4 loadRepulsionEntries4(const RepulsionEntry *e) {
    RepulsionEntries4 f{_mm_loadu_ps(&e[0].x), _mm_loadu_ps(&e[1].x), _mm_loadu_ps(&e[2].x),
                        _mm_loadu_ps(&e[3].x)};
    _MM_TRANSPOSE4_PS(f.x, f.y, f.z, f.node);
    return f;
}
#endif

// One Gauss-Seidel sweep of neighbour repulsion over every node of `cloth.current`, in the
// cloth's scratch. Falls back to the all-pairs form when the scratch memory cannot be had.
void repelSweepGrid(ClothState &cloth);

// Hashes every node of `current` with finite coordinates, in cells `cellWidthInRadii` times
// `radius` wide, and the grid coordinates of all; the next sweep hashes them again. Returns the
// inverse cell width, or 0 when the scratch cannot be had.
float hashRepulsionNodes(const ClothState &cloth, float radius, float cellWidthInRadii);

// A box around a point reaches this much further than the radius: a pair that passes the float
// test d2 < R2 can be up to a few units in the last place farther apart than R on one axis.
constexpr float repulsionGatherSlack = 1.0009765625f;

// Cell coordinates are clamped to +-2^22. Below that bound a float coordinate times the inverse
// cell size is exact to half a cell, so a query spans at most four cells per axis; beyond it every
// node lands in a boundary cell. Clamping keeps the cell of a coordinate monotonic in it, so a
// gather still finds every node that can pass the distance test, only less selectively.
inline int32_t repulsionCellOf(float x, float inverseCell) {
    constexpr float cellLimit = 4194304.0f;
    float f = x * inverseCell;
    if (!(f >= -cellLimit)) f = -cellLimit;
    if (f > cellLimit) f = cellLimit;
    const int32_t t = static_cast<int32_t>(f);
    return static_cast<float>(t) > f ? t - 1 : t;
}

// The bucket of a cell. Cells of a row along x take buckets that follow each other, so that a
// gather reads a row of cells in one run (which may wrap past the last bucket).
inline uint32_t repulsionBucketOf(const RepulsionGrid &grid, int32_t cx, int32_t cy, int32_t cz) {
    const uint32_t row =
        static_cast<uint32_t>(cy) * 19349663u ^ static_cast<uint32_t>(cz) * 83492791u;
    return (row + static_cast<uint32_t>(cx)) & grid.bucketMask;
}

// Releases the scratch memory; the next sweep allocates it again.
void releaseRepulsionGrid(RepulsionGrid &grid);
