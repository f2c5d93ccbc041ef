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
    ClothNode *built;    // per node: its position when the list was built
    int32_t *listFirst;  // per node and one more: where its list starts in `listNear`
    int32_t *listNear;   // every node's list, in node order
};

extern RepulsionGrid repulsionGrid;

// One Gauss-Seidel sweep of neighbour repulsion over every node of `cloth.current`. Falls back to
// the all-pairs form when the scratch memory cannot be had.
void repelSweepGrid();

// Hashes every node of `current` with finite coordinates, and the grid coordinates of all, for
// gathers of `radius`; the next sweep hashes them again. False when the scratch cannot be had.
bool hashRepulsionNodes(float radius);

// The end of the run of nodes that starts at `first`: consecutive ones of one grid row, each in
// every other's window.
int32_t repulsionRunEnd(int32_t first);

// Gathers, from the hash of hashRepulsionNodes, the nodes near the run [first, end). False when
// they might not fit the candidate buffer.
bool gatherRepulsionRun(int32_t first, int32_t end, float radius);

// Reads into `found`, in no particular order and some of them twice, every hashed node above
// `after` that the float test d2 < radius * radius against p can pass, and some more. Returns
// their count, or -1 when they might not fit.
int32_t gatherRepulsionNodes(const float p[3], float radius, int32_t after);

// Writes into `candidates`, in increasing order, every node above a outside a's window that the
// float test d2 < radius * radius against a passes; a lies in the run gathered last, and no node
// has moved since. Returns their count.
int32_t nearAbove(int32_t a, float radius);

// Releases the scratch memory; the next sweep allocates it again.
void releaseRepulsionGrid();
