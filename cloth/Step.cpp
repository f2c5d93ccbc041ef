// One simulation step and the two ways the render driver advances the cloth.
#include <string.h>

#include "cloth/Cloth.h"
#include "cloth/RepulsionList.h"

void simulationStep() {
    accumulateForces();
    integrate();
    relaxLinkPasses(10);
    if (cloth.collisionMode == 2) repelSweepListed();
    updateAllNormals();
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
