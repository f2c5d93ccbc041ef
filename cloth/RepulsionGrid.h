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

// One Gauss-Seidel sweep of neighbour repulsion over every node of `cloth.current`, in the
// cloth's scratch. Falls back to the all-pairs form when the scratch memory cannot be had.
void repelSweepGrid(ClothState &cloth);

// The same sweep's turns of nodes [from, nodeCount) only, over a hash of the nodes as they are
// now: with `from` the first node whose turn a sweep has not yet taken, it finishes that sweep.
void repelSweepGridFrom(ClothState &cloth, int32_t from);

// Writes into the scratch's `candidates`, in increasing order, every hashed node above `after`
// whose hashed position lies within `half` of `centre` on every axis and outside node's grid
// window. Returns their count, or -1 when they might not fit.
int32_t gatherRepulsionCandidates(const ClothState &cloth, const float centre[3], float half,
                                  float inverseCell, int32_t after, int32_t node);

// Hashes every node of `current` with finite coordinates, in the cells of gathers `margin`
// around a node (RepulsionHash.h), and the grid coordinates of all; the next sweep hashes them
// again. Returns the inverse cell width, or 0 when the scratch cannot be had.
float hashRepulsionNodes(const ClothState &cloth, float margin);

// Releases the scratch memory; the next sweep allocates it again.
void releaseRepulsionGrid(RepulsionGrid &grid);
