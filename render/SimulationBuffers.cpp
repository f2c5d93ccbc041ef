#include "render/SimulationBuffers.h"

#include <string.h>

#include "cloth/Cloth.h"
#include "platform/PageAlloc.h"

namespace {
int32_t nodeBufferBytes() {
    return 16 * cloth.nodeCount;
}

bool allocateBuffers(SequenceRecord &record) {
    releaseSequenceBuffers(record);
    const size_t nodeBytes = static_cast<size_t>(nodeBufferBytes());
    record.links = static_cast<ClothLink *>(pageAlloc(12 * static_cast<size_t>(cloth.linkCount)));
    ClothNode **nodeBuffers[] = {&record.forces, &record.normals, &record.initialPositions,
                                 &record.positionsA, &record.positionsB};
    bool complete = record.links != nullptr;
    for (ClothNode **buffer : nodeBuffers) {
        if (!complete) break;
        *buffer = static_cast<ClothNode *>(pageAlloc(nodeBytes));
        complete = *buffer != nullptr;
    }
    if (!complete) {
        releaseSequenceBuffers(record);
        return false;
    }
    record.bufferBytes = nodeBufferBytes();
    record.builtColumns = cloth.columns;
    record.builtRows = cloth.rows;
    return true;
}

void bindBuffers(const SequenceRecord &record) {
    cloth.links = record.links;
    cloth.forces = record.forces;
    cloth.normals = record.normals;
    cloth.initialPositions = record.initialPositions;
    cloth.positionsA = record.positionsA;
    cloth.positionsB = record.positionsB;
}
}  // namespace

void setGridCounts(int32_t columns, int32_t rows, bool twoSheets) {
    cloth.columns = columns;
    cloth.rows = rows;
    const int32_t sheetNodes = columns * rows;
    const int32_t sheetLinks = sheetLinkCount(columns, rows);
    if (twoSheets) {
        cloth.sheetNodeCount = sheetNodes;
        cloth.sheetStride = 4 * sheetNodes;
        cloth.twoSheets = 1;
        cloth.nodeCount = 2 * sheetNodes;
        cloth.linkCount = 2 * sheetLinks;
    } else {
        cloth.nodeCount = sheetNodes;
        cloth.linkCount = sheetLinks;
    }
}

bool prepareSimulationBuffers(SequenceRecord &record, uint8_t fixationMode, bool *fresh) {
    // Two grids of one node count need buffers of one size but differ in their links and
    // placement, so the grid itself decides too.
    *fresh = record.bufferBytes != nodeBufferBytes() || record.builtColumns != cloth.columns ||
             record.builtRows != cloth.rows;
    if (*fresh && !allocateBuffers(record)) return false;
    bindBuffers(record);
    if (*fresh) {
        if (cloth.twoSheets) {
            placeTwoSheets(fixationMode);
        } else {
            placeSingleSheet(fixationMode);
        }
        memcpy(cloth.initialPositions, cloth.positionsA, static_cast<size_t>(nodeBufferBytes()));
    }
    return true;
}
