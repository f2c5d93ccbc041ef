#include "cloth/RepulsionList.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "cloth/Cloth.h"

RepulsionList repulsionList{};

namespace {

// Sweeps that skip the build after a failed one: a cloth too crowded for the list stays so for a
// while, and each attempt costs about a hashed sweep.
constexpr int32_t pauseAfterFailure = 8;

// The skin is one radius and the bound on a node's displacement 0.45 of it: two nodes together
// move less than the skin by a tenth of a radius, far more than the rounding of any test.
inline float buildRadius(float r) {
    return 2.0f * r;
}

inline float displacementBound2(float r) {
    const float d = 0.45f * r;
    return d * d;
}

inline bool within(const float p[3], const ClothNode &built, float bound2) {
    const float dx = p[0] - built.x, dy = p[1] - built.y, dz = p[2] - built.z;
    return dx * dx + dy * dy + dz * dz < bound2;
}

bool builtFor(RepulsionRadius radius) {
    const RepulsionList &l = repulsionList;
    const RepulsionGrid &g = repulsionGrid;
    return l.valid && g.pages != nullptr && l.generation == g.generation &&
           cloth.nodeCount <= g.nodeCapacity && l.nodeCount == cloth.nodeCount &&
           l.columns == cloth.columns && l.rows == cloth.rows && l.twoSheets == cloth.twoSheets &&
           (!cloth.twoSheets || l.sheetNodeCount == cloth.sheetNodeCount) && l.radius == radius.r;
}

// Whether every node still lies within the bound of its position at the build. A non-finite
// coordinate fails.
bool nodesNearBuild(RepulsionRadius radius) {
    const RepulsionGrid &g = repulsionGrid;
    const float bound2 = displacementBound2(radius.r);
    const ClothNode *nodes = cloth.current;
    for (int32_t k = 0; k < cloth.nodeCount; ++k) {
        const float p[3] = {nodes[k].x, nodes[k].y, nodes[k].z};
        if (!within(p, g.built[k], bound2)) return false;
    }
    return true;
}

// Puts back every node the sweep has moved, so that another sweep can start over.
void undoSweep() {
    RepulsionList &l = repulsionList;
    const RepulsionEntry *undo = repulsionGrid.entries;
    ClothNode *nodes = cloth.current;
    for (int32_t k = 0; k < l.undoCount; ++k) {
        const RepulsionEntry &e = undo[k];
        nodes[e.node].x = e.x;
        nodes[e.node].y = e.y;
        nodes[e.node].z = e.z;
    }
    l.undoCount = 0;
}

// The turns of every node over its list. False, with every node where it started, when a push
// carried a node past the bound.
bool sweepList(RepulsionRadius radius) {
    RepulsionList &l = repulsionList;
    const RepulsionGrid &g = repulsionGrid;
    const float bound2 = displacementBound2(radius.r);
    ClothNode *nodes = cloth.current;
    l.undoCount = 0;
    for (int32_t a = 0; a < cloth.nodeCount; ++a) {
        if (nodes[a].w == 0.0f) continue;
        float p[3] = {nodes[a].x, nodes[a].y, nodes[a].z};
        bool pushed = false;
        for (int32_t k = g.listFirst[a]; k < g.listFirst[a + 1]; ++k) {
            if (!repelFrom(p, nodes[g.listNear[k]], radius)) continue;
            pushed = true;
            if (within(p, g.built[a], bound2)) continue;
            undoSweep();
            return false;
        }
        if (!pushed) continue;
        g.entries[l.undoCount++] = {nodes[a].x, nodes[a].y, nodes[a].z, a};
        nodes[a].x = p[0];
        nodes[a].y = p[1];
        nodes[a].z = p[2];
    }
    return true;
}

void sweepHashed() {
    ++repulsionList.hashedSweeps;
    repelSweepGrid();
}

}  // namespace

void repelSweepListed() {
    RepulsionList &l = repulsionList;
    ++l.sweeps;
    const RepulsionRadius radius = repulsionRadius();
    if (l.pause > 0) {
        --l.pause;
        sweepHashed();
        return;
    }
    const bool kept = builtFor(radius) && nodesNearBuild(radius);
    if (!kept) {
        if (!buildRepulsionList(radius, buildRadius(radius.r))) {
            l.pause = pauseAfterFailure;
            sweepHashed();
            return;
        }
        ++l.builds;
    }
    if (sweepList(radius)) {
        l.keptSweeps += kept;
        return;
    }
    // The list cannot be trusted past the bound; the next sweep builds a new one.
    l.valid = false;
    ++l.undoneSweeps;
    sweepHashed();
}
