// One simulation step and the two ways the render driver advances the cloth.
//
// The two sheets of a theatre share no link, so apart from the repulsion, which reaches across
// them, a step moves each sheet on a thread of its own and gives the same bits as one after the
// other.
#include <string.h>

#include "cloth/Cloth.h"
#include "cloth/RepulsionList.h"
#include "cloth/StepThreads.h"

namespace {
constexpr int32_t relaxationPasses = 10;

bool sheetsInParallel() {
    return cloth.twoSheets && cloth.linkCount == 2 * sheetLinkCount(cloth.columns, cloth.rows) &&
           stepThreadCount() > 1;
}

// Forces, integration and relaxation of one sheet, after the swap of the buffers: `previous` is
// the step's starting point, `current` still holds the step before it.
void moveSheet(void *, int32_t sheet) {
    const int32_t nodes = cloth.sheetNodeCount, links = cloth.linkCount / 2;
    accumulateForcesOf(sheet * nodes, nodes, cloth.previous, cloth.current);
    integrateNodes(sheet * nodes, nodes);
    if (cloth.motionEnabled) moveTiePoints(sheet);
    relaxTablePasses(&cloth.current->x, cloth.links + sheet * links, links, relaxationPasses);
}

void sheetNormals(void *, int32_t sheet) {
    const int32_t first = sheet * cloth.sheetNodeCount;
    updateSheetNormals(cloth.current + first, cloth.normals + first);
}
}  // namespace

void simulationStep() {
    const bool split = sheetsInParallel();
    if (split) {
        swapPositionBuffers();
        runStepTasks(2, moveSheet, nullptr);
    } else {
        accumulateForces();
        integrate();
        relaxLinkPasses(relaxationPasses);
    }
    if (cloth.collisionMode == 2) repelSweepListed();
    if (split) {
        runStepTasks(2, sheetNormals, nullptr);
    } else {
        updateAllNormals();
    }
}

void runSteps(int32_t n) {
    for (int32_t i = 0; i < n; ++i) simulationStep();
}

void resetAndPreroll(int32_t n) {
    const size_t bytes = static_cast<size_t>(cloth.nodeCount) * sizeof(ClothNode);
    memcpy(cloth.positionsA, cloth.initialPositions, bytes);
    memcpy(cloth.positionsB, cloth.initialPositions, bytes);
    cloth.current = cloth.positionsA;
    cloth.previous = cloth.positionsB;
    updateAllNormals();
    runSteps(n);
}
