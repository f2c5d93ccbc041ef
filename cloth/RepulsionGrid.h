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

// One bucket of the hash: where its nodes start in `entries` (they end where the next bucket's
// nodes start), and the chain of nodes that moved into it during the sweep. Cells that follow each
// other along x fall into buckets that follow each other, so a gather reads a row of cells in one
// run.
struct RepulsionBucket {
    int32_t start;
    int32_t movedHead;
};

// A node's position as the hash holds it, beside its index, so that a gather reads a bucket's
// nodes in a row. The copy always equals the node's position in `current`.
struct RepulsionEntry {
    float x, y, z;
    int32_t node;
};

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

// Scratch memory of the sweep, one page allocation owned by this module-wide record. It is kept
// between steps and grown only when the node count grows; releaseRepulsionGrid gives it back.
struct RepulsionGrid {
    void *pages;
    size_t bytes;
    int32_t nodeCapacity;
    int32_t candidateCapacity;
    int32_t movedCapacity;
    int32_t movedCount;
    uint32_t bucketMask;       // bucket count - 1; the count is a power of two
    RepulsionBucket *buckets;  // bucketMask + 2: the last one only ends the entries
    RepulsionEntry *entries;   // every node with finite coordinates, grouped by bucket
    int32_t *slot;             // per node: its entry; -1 - k when it is moved entry k
    RepulsionEntry *moved;     // nodes that left their bucket during this sweep, in new buckets
    int32_t *movedNext;        // the next moved entry of the same bucket, -1 at the end
    RepulsionGridCoord *grid;  // per node: the coordinates of the grid window test
    RepulsionEntry *found;     // what one gather reads out of the hash, candidateCapacity long
    // The nodes near the current run, one array per field so that four are tested at once;
    // candidateCapacity long and three more for the lanes past the end.
    float *blockX, *blockY, *blockZ;
    int32_t *blockNode, *blockRow, *blockColumn;
    int32_t *candidates;
    // Candidates one gather may collect; a node whose neighbourhood holds more is tested against
    // every later node instead. Read when the scratch is allocated.
    int32_t candidateLimit;
    // The near-pair list of the listed sweep (RepulsionList.h) lives here too, so that all the
    // repulsion keeps between steps is one allocation. `entries` is free while the list is used.
    uint32_t generation;   // counts allocations, so that a list knows the scratch it was built in
    int32_t pairsPerNode;  // list entries per node; read when the scratch is allocated
    int32_t pairCapacity;
    // Per node: its position when the list was built, and in w the distance to its nearest
    // listed node then.
    ClothNode *built;
    int32_t *listFirst;  // per node and one more: where its list starts in `listNear`
    int32_t *listNear;   // every node's list, in node order
};

extern RepulsionGrid repulsionGrid;

// One Gauss-Seidel sweep of neighbour repulsion over every node of `cloth.current`. Falls back to
// the all-pairs form when the scratch memory cannot be had.
void repelSweepGrid();

// Hashes every node of `current` with finite coordinates, in cells `cellWidthInRadii` times
// `radius` wide, and the grid coordinates of all; the next sweep hashes them again. Returns the
// inverse cell width, or 0 when the scratch cannot be had.
float hashRepulsionNodes(float radius, float cellWidthInRadii);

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
inline uint32_t repulsionBucketOf(int32_t cx, int32_t cy, int32_t cz) {
    const uint32_t row =
        static_cast<uint32_t>(cy) * 19349663u ^ static_cast<uint32_t>(cz) * 83492791u;
    return (row + static_cast<uint32_t>(cx)) & repulsionGrid.bucketMask;
}

// Releases the scratch memory; the next sweep allocates it again.
void releaseRepulsionGrid();
