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

bool sheetsInParallel(const ClothState &cloth) {
    return cloth.twoSheets && cloth.linkCount == 2 * sheetLinkCount(cloth.columns, cloth.rows) &&
           stepThreadCount() > 1;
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
    if (split) {
        swapPositionBuffers(cloth);
        runStepTasks(2, moveSheet, &cloth);
    } else {
        accumulateForces(cloth);
        integrate(cloth);
        relaxLinkPasses(cloth, relaxationPasses);
    }
    if (cloth.collisionMode == 2) repelSweepListed(cloth);
    if (split) {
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
