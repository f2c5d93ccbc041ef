/*
 * Decides whether the sequence record's buffers still fit the cloth's grid, rebuilds the whole set
 * when they do not, and points the cloth at them. The grid counts must be set on the cloth first,
 * because both the comparison and the sizes come from them. Binding comes before placement, since
 * placeCloth is given only the cloth.
 */
#include "render/SimulationBuffers.h"

#include "cloth/Cloth.h"
#include "platform/PageAlloc.h"

namespace {
int32_t nodeBufferBytes(const ClothState &cloth) {
    // 1000 nodes take 16000 bytes in each of the five node buffers.
    return 16 * cloth.nodeCount;
}

bool allocateBuffers(SequenceRecord &record, const ClothState &cloth) {
    releaseSequenceBuffers(record);
    const size_t nodeBytes = static_cast<size_t>(nodeBufferBytes(cloth));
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
    // The grid is recorded only once all six buffers exist, so a partial set never counts as built
    // for it.
    record.bufferBytes = nodeBufferBytes(cloth);
    record.builtColumns = cloth.columns;
    record.builtRows = cloth.rows;
    return true;
}
}  // namespace

bool prepareSimulationBuffers(SequenceRecord &record, ClothState &cloth, uint8_t fixationMode,
                              bool *fresh) {
    // Two grids of one node count need buffers of one size but differ in their links and
    // placement, so the grid itself decides too.
    *fresh = record.bufferBytes != nodeBufferBytes(cloth) || record.builtColumns != cloth.columns ||
             record.builtRows != cloth.rows;
    if (*fresh && !allocateBuffers(record, cloth)) return false;
    bindClothBuffers(cloth, {record.positionsA, record.positionsB, record.initialPositions,
                             record.forces, record.normals, record.links, &record.clothScratch});
    // Reused buffers are not placed again, which would discard the positions simulated so far.
    if (*fresh) placeCloth(cloth, fixationMode);
    return true;
}
