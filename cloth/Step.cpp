// One simulation step and the two ways the render driver advances the cloth.
//
// The two sheets of a theatre share no link, so apart from the repulsion, which reaches across
// them, a step moves each sheet on a thread of its own and gives the same bits as one after the
// other. A large cloth spreads further: forces and integration over ranges of nodes, and the
// relaxation of every run over parts of its lanes, all sheets at once.
#include <string.h>

#include <algorithm>

#include "cloth/Cloth.h"
#include "cloth/RepulsionList.h"
#include "cloth/StepThreads.h"

namespace {
constexpr int32_t relaxationPasses = 10;

// Nodes from which a step spreads beyond a thread per sheet: below it the hand-overs of the
// relaxation's thirty runs cost about what they gain, and more on a busy machine.
constexpr int32_t spreadNodesAtLeast = 1 << 17;

// Nodes per range of the spread forces and integration.
constexpr int32_t nodesPerRange = 16384;

bool sheetsApart(const ClothState &cloth) {
    return cloth.twoSheets && cloth.linkCount == 2 * sheetLinkCount(cloth.columns, cloth.rows);
}

bool sheetsInParallel(const ClothState &cloth) {
    return sheetsApart(cloth) && stepThreadCount() > 1;
}

bool spread(const ClothState &cloth) {
    return cloth.nodeCount >= spreadNodesAtLeast && stepThreadCount() > 1 &&
           (sheetsApart(cloth) || !cloth.twoSheets);
}

// Forces and integration of nodes [task * nodesPerRange, ...), after the swap of the buffers.
void moveRange(void *context, int32_t task) {
    ClothState &cloth = *static_cast<ClothState *>(context);
    const int32_t first = task * nodesPerRange;
    const int32_t count = std::min(nodesPerRange, cloth.nodeCount - first);
    accumulateForcesOf(cloth, first, count, cloth.previous, cloth.current);
    integrateNodes(cloth, first, count);
}

// moveSheet for every sheet, spread over the threads.
void moveSpread(ClothState &cloth) {
    swapPositionBuffers(cloth);
    runStepTasks((cloth.nodeCount + nodesPerRange - 1) / nodesPerRange, moveRange, &cloth);
    const int32_t sheets = cloth.twoSheets ? 2 : 1;
    if (cloth.motionEnabled) {
        for (int32_t sheet = 0; sheet < sheets; ++sheet) moveTiePoints(cloth, sheet);
    }
    const int32_t links = cloth.linkCount / sheets;
    LinkTable tables[maxSpreadTables];
    for (int32_t sheet = 0; sheet < sheets; ++sheet)
        tables[sheet] = {cloth.links + sheet * links, links};
    relaxTablesSpread(&cloth.current->x, tables, sheets, relaxationPasses);
}

// Forces, integration and relaxation of one sheet, after the swap of the buffers: `previous` is
// the step's starting point, `current` still holds the step before it.
void moveSheet(void *context, int32_t sheet) {
    ClothState &cloth = *static_cast<ClothState *>(context);
    const int32_t nodes = cloth.sheetNodeCount, links = cloth.linkCount / 2;
    accumulateForcesOf(cloth, sheet * nodes, nodes, cloth.previous, cloth.current);
    integrateNodes(cloth, sheet * nodes, nodes);
    if (cloth.motionEnabled) moveTiePoints(cloth, sheet);
    relaxTablePasses(&cloth.current->x, cloth.links + sheet * links, links, relaxationPasses);
}

void sheetNormals(void *context, int32_t sheet) {
    const ClothState &cloth = *static_cast<const ClothState *>(context);
    const int32_t first = sheet * cloth.sheetNodeCount;
    updateSheetNormals(cloth, cloth.current + first, cloth.normals + first);
}
}  // namespace

void simulationStep(ClothState &cloth) {
    const bool split = sheetsInParallel(cloth);
    if (spread(cloth)) {
        moveSpread(cloth);
    } else if (split) {
        swapPositionBuffers(cloth);
        runStepTasks(2, moveSheet, &cloth);
    } else {
        accumulateForces(cloth);
        integrate(cloth);
        relaxLinkPasses(cloth, relaxationPasses);
    }
    if (cloth.collisionMode == 2) repelSweepListed(cloth);
    if (spread(cloth)) {
        updateNormalsSpread(cloth);
    } else if (split) {
        runStepTasks(2, sheetNormals, &cloth);
    } else {
        updateAllNormals(cloth);
    }
}

void runSteps(ClothState &cloth, int32_t n) {
    for (int32_t i = 0; i < n; ++i) simulationStep(cloth);
}

void resetAndPreroll(ClothState &cloth, int32_t n) {
    const size_t bytes = static_cast<size_t>(cloth.nodeCount) * sizeof(ClothNode);
    memcpy(cloth.positionsA, cloth.initialPositions, bytes);
    memcpy(cloth.positionsB, cloth.initialPositions, bytes);
    cloth.current = cloth.positionsA;
    cloth.previous = cloth.positionsB;
    updateAllNormals(cloth);
    runSteps(cloth, n);
}
