// Neighbour repulsion over the whole cloth through a spatial hash, in time linear in the nodes.
//
// repelSweepGrid gives the same positions, bit for bit, as repelNeighbours(a) run for every node a
// in increasing order: for each a it tests, in increasing i, exactly the nodes that the all-pairs
// loop would find within the radius at the moment of their test, with the same float operations.
// The hash only narrows down which i can pass that test; it never decides a push.
#pragma once

#include <stddef.h>
#include <stdint.h>

// One hash bucket: the first node of its chain, and the query stamp that keeps one gather from
// walking a bucket twice when two cells of its range hash alike.
struct RepulsionBucket {
    int32_t head;
    uint32_t stamp;
};

struct RepulsionGridCoord {
    int32_t row;
    int32_t column;
};

// Scratch memory of the sweep, one page allocation owned by this module-wide record. It is kept
// between steps and grown only when the node count grows; releaseRepulsionGrid gives it back.
struct RepulsionGrid {
    void *pages;
    size_t bytes;
    int32_t nodeCapacity;
    int32_t candidateCapacity;
    uint32_t bucketMask;  // bucket count - 1; the count is a power of two
    uint32_t stamp;
    RepulsionBucket *buckets;
    int32_t *next;  // per node: the next node of its bucket's chain, -1 at the end
    int32_t *prev;  // per node: the previous node of the chain, -1 at the head
    RepulsionGridCoord *grid;
    int32_t *candidates;
    // Candidates one gather may collect; a node whose neighbourhood holds more is tested against
    // every later node instead. Read when the scratch is allocated.
    int32_t candidateLimit;
};

extern RepulsionGrid repulsionGrid;

// One Gauss-Seidel sweep of neighbour repulsion over every node of `cloth.current`. Falls back to
// the all-pairs form when the scratch memory cannot be had.
void repelSweepGrid();

// Releases the scratch memory; the next sweep allocates it again.
void releaseRepulsionGrid();
