// The per-sequence record inside the host's sequence handle. It owns the simulation buffers
// between renders; it is never written to a project.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "cloth/ClothState.h"

struct SequenceRecord {
    int32_t bufferBytes;  // size of each node buffer; 0 when none is allocated
    ClothNode *initialPositions;
    ClothNode *positionsA;
    ClothNode *positionsB;
    ClothNode *forces;
    ClothNode *normals;
    ClothNode *savedPrevious;  // views into positionsA / positionsB at the end of the last render
    ClothNode *savedCurrent;
    ClothLink *links;
    // The grid the buffers were placed for: two grids of one node count differ in their links.
    int32_t builtColumns;
    int32_t builtRows;
    // What the sequence's cloth keeps between steps besides its buffers: the repulsion's scratch
    // memory, its near-pair list and the list build's record.
    ClothScratch clothScratch;
};
static_assert(offsetof(SequenceRecord, initialPositions) == sizeof(void *) &&
                  offsetof(SequenceRecord, links) == 8 * sizeof(void *),
              "SequenceRecord: the int32 size, then the eight buffer pointers, on 32 and 64 bits");

// Releases every buffer of the record, the cloth's scratch memory included, and marks it empty.
void releaseSequenceBuffers(SequenceRecord &record);
