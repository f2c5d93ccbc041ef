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

inline bool isFinite(const ClothNode &node) {
    return isfinite(node.x) && isfinite(node.y) && isfinite(node.z);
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

// Node a's pairs with the nodes above it, through a gather of its own, into `candidates`: for a
// run whose neighbourhood does not fit the buffer. Returns their count, or -1.
int32_t nearAboveAlone(int32_t a, float rb) {
    const RepulsionGrid &g = repulsionGrid;
    const ClothNode &p = cloth.current[a];
    const float at[3] = {p.x, p.y, p.z};
    const int32_t found = gatherRepulsionNodes(at, rb, a);
    if (found < 0) return -1;
    const float rb2 = rb * rb;
    int32_t count = 0;
    for (int32_t k = 0; k < found; ++k) {
        const RepulsionEntry &e = g.found[k];
        const float dx = p.x - e.x, dy = p.y - e.y, dz = p.z - e.z;
        g.candidates[count] = e.node;
        count += !insideWindow(g.grid[a], g.grid[e.node]) & (dx * dx + dy * dy + dz * dz < rb2);
    }
    // Buckets of overlapping rows of cells hand in some nodes twice.
    std::sort(g.candidates, g.candidates + count);
    return static_cast<int32_t>(std::unique(g.candidates, g.candidates + count) - g.candidates);
}

// Each node's pairs with the nodes above it, in increasing order, one list after another from
// the start of `listNear`; listFirst[a] is where a's starts, and low[i] counts the nodes below i
// that listed it. Returns their count, or -1 when the gather or the list cannot hold them.
int32_t listUpperPairs(const ClothNode *nodes, float rb, int32_t *low) {
    const RepulsionGrid &g = repulsionGrid;
    const int32_t n = cloth.nodeCount;
    int32_t count = 0;
    for (int32_t first = 0; first < n;) {
        const int32_t end = repulsionRunEnd(first);
        const bool shared = gatherRepulsionRun(first, end, rb);
        for (int32_t a = first; a < end; ++a) {
            g.listFirst[a] = count;
            g.built[a] = nodes[a];
            const int32_t found = shared ? nearAbove(a, rb) : nearAboveAlone(a, rb);
            if (found < 0 || found > g.pairCapacity - count) return -1;
            for (int32_t k = 0; k < found; ++k) {
                const int32_t i = g.candidates[k];
                g.listNear[count++] = i;
                ++low[i];
            }
        }
        first = end;
    }
    g.listFirst[n] = count;
    return count;
}

// Spreads the upper lists into whole ones, in place: node a's list becomes the nodes below it
// that listed a, then a's upper list. Filled from the last node down, every write lands at or
// above the end of the upper lists still to be read, and the nodes below each list arrive in
// decreasing order, filling it from its end.
void spreadPairs(int32_t upperCount, int32_t *lowEnd) {
    const RepulsionGrid &g = repulsionGrid;
    const int32_t n = cloth.nodeCount;
    int32_t total = 0, upperStart = 0;
    for (int32_t a = 0; a < n; ++a) {
        const int32_t upper = g.listFirst[a + 1] - upperStart;
        upperStart = g.listFirst[a + 1];
        g.listFirst[a] = total;
        total += lowEnd[a];
        lowEnd[a] = total;
        total += upper;
    }
    g.listFirst[n] = total;
    int32_t below = upperCount;  // pairs listed by nodes below a: its lower part starts after them
    for (int32_t a = n - 1; a >= 0; --a) {
        below -= lowEnd[a] - g.listFirst[a];
        const int32_t source = g.listFirst[a] - below;
        const int32_t upper = g.listFirst[a + 1] - lowEnd[a];
        for (int32_t k = source; k < source + upper; ++k) g.listNear[--lowEnd[g.listNear[k]]] = a;
        memmove(g.listNear + lowEnd[a], g.listNear + source, static_cast<size_t>(upper) * 4);
    }
}

// Lists, for every node, the nodes outside its window that the float test d2 < rb^2 passes now.
// False when a node is not finite, or when the hash's gather or the list cannot hold them.
bool build(RepulsionRadius radius) {
    RepulsionList &l = repulsionList;
    l.valid = false;
    const int32_t n = cloth.nodeCount;
    const ClothNode *nodes = cloth.current;
    for (int32_t k = 0; k < n; ++k) {
        if (!isFinite(nodes[k])) return false;
    }
    if (!hashRepulsionNodes(buildRadius(radius.r))) return false;
    const RepulsionGrid &g = repulsionGrid;
    // The hash no longer needs its slots once built.
    int32_t *low = g.slot;
    memset(low, 0, static_cast<size_t>(n) * sizeof(int32_t));
    const int32_t upper = listUpperPairs(nodes, buildRadius(radius.r), low);
    if (upper < 0 || upper > g.pairCapacity / 2) return false;
    spreadPairs(upper, low);
    l.generation = g.generation;
    l.nodeCount = n;
    l.columns = cloth.columns;
    l.rows = cloth.rows;
    l.sheetNodeCount = cloth.sheetNodeCount;
    l.twoSheets = cloth.twoSheets;
    l.radius = radius.r;
    l.valid = true;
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
        if (!build(radius)) {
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
