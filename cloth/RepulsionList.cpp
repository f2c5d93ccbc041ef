#include "cloth/RepulsionList.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "cloth/Check.h"
#include "cloth/Cloth.h"
#include "cloth/RepulsionHash.h"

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

// The square of a node's displacement from the list's `shift` since the build.
inline float displaced2(const RepulsionList &l, const float p[3], const ClothNode &built) {
    const float *shift = l.shift;
    const float dx = (p[0] - built.x) - shift[0];
    const float dy = (p[1] - built.y) - shift[1];
    const float dz = (p[2] - built.z) - shift[2];
    return dx * dx + dy * dy + dz * dz;
}

// Whether node a at p is still more than 1.01 radii from every node of its list (of the cloth, for
// a build without lists): at the build, the nearest lay farther than that plus a's displacement
// and the largest of any node within the bound. `beyond` is 1.01 radii plus that largest
// displacement.
inline bool pushesNothing(const RepulsionList &l, const float p[3], const ClothNode &built,
                          float beyond) {
    const float margin = built.w - beyond;
    return margin > 0.0f && margin * margin > displaced2(l, p, built);
}

// Builds without lists after a list that served its own sweep alone.
constexpr int32_t listlessRun = 8;

// Escaped nodes the sweep follows; past them, the hashed sweep takes the turns left.
constexpr int32_t escapedLimit = 512;

// How far from p less the shift the build position of a node within the bound can lie when the
// node passes the distance test against p: the radius and the bound, and a tenth of a radius
// for rounding, as the skin keeps.
inline float escapeReach(float r) {
    return 1.55f * r;
}

inline float skipBeyond(const RepulsionList &l, float r) {
    return 1.01f * r + sqrtf(l.reach2);
}

bool builtFor(const ClothState &cloth, RepulsionRadius radius) {
    const RepulsionList &l = cloth.scratch->nearPairs;
    const RepulsionGrid &g = cloth.scratch->repulsion;
    return l.valid && g.pages != nullptr && l.generation == g.generation &&
           cloth.nodeCount <= g.nodeCapacity && l.nodeCount == cloth.nodeCount &&
           l.columns == cloth.columns && l.rows == cloth.rows && l.twoSheets == cloth.twoSheets &&
           (!cloth.twoSheets || l.sheetNodeCount == cloth.sheetNodeCount) && l.radius == radius.r &&
           l.hash == g.hashes;
}

// Takes for `shift` the centre of the box of every node's displacement since the build, and tells
// whether every node's displacement still lies within the bound of it, measuring the largest in
// `reach2`. A non-finite coordinate fails.
bool nodesNearBuild(const ClothState &cloth, RepulsionRadius radius) {
    const RepulsionGrid &g = cloth.scratch->repulsion;
    RepulsionList &l = cloth.scratch->nearPairs;
    float *shift = l.shift;
    const float bound2 = displacementBound2(radius.r);
    const ClothNode *nodes = cloth.current;
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int32_t k = 0; k < cloth.nodeCount; ++k) {
        const float d[3] = {nodes[k].x - g.built[k].x, nodes[k].y - g.built[k].y,
                            nodes[k].z - g.built[k].z};
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = std::min(lo[axis], d[axis]);
            hi[axis] = std::max(hi[axis], d[axis]);
        }
    }
    for (int axis = 0; axis < 3; ++axis) shift[axis] = 0.5f * lo[axis] + 0.5f * hi[axis];
    if (!isfinite(shift[0]) || !isfinite(shift[1]) || !isfinite(shift[2])) return false;
    l.reach2 = 0.0f;
    for (int32_t k = 0; k < cloth.nodeCount; ++k) {
        const float p[3] = {nodes[k].x, nodes[k].y, nodes[k].z};
        const float d2 = displaced2(l, p, g.built[k]);
        if (!(d2 < bound2)) return false;
        l.reach2 = std::max(l.reach2, d2);
    }
    return true;
}

// The first of the listed nodes [k, end) that the distance test of repelFrom against p passes,
// or `end`. Four are tested at once with the same float operations; those before the first that
// passes fail, as they would one by one, since p has not moved.
int32_t firstNear(const ClothState &cloth, const float p[3], int32_t k, int32_t end, float r2) {
    const RepulsionGrid &g = cloth.scratch->repulsion;
    const ClothNode *nodes = cloth.current;
    const Four::R px = Four::set1(p[0]), py = Four::set1(p[1]), pz = Four::set1(p[2]);
    const Four::R limit = Four::set1(r2);
    // Past the end of a's list, lanes read the next lists or the padding, and are dropped.
    const int32_t *near = g.listNear;
    for (; k < end; k += 4) {
        Four::R x = Four::load(&nodes[near[k]].x), y = Four::load(&nodes[near[k + 1]].x);
        Four::R z = Four::load(&nodes[near[k + 2]].x), w = Four::load(&nodes[near[k + 3]].x);
        Four::transpose(x, y, z, w);
        const Four::R d2 = repulsionDistance2x4(px, py, pz, x, y, z);
        const int mask = Four::bits(Four::andm(Four::cmplt(d2, limit), Four::lanesBelow(end - k)));
        if (mask != 0) return k + __builtin_ctz(static_cast<unsigned>(mask));
    }
    return end;
}

// p less the list's shift: the build positions of the nodes that can reach p lie around it.
inline void unshifted(const RepulsionList &l, const float p[3], float q[3]) {
    for (int axis = 0; axis < 3; ++axis) q[axis] = p[axis] - l.shift[axis];
}

// Appends to the `count` candidates of node a's turn the escaped nodes above `after`, outside a's
// window, within `half` of p on every axis, and sorts them all. Returns the new count, or -1 when
// they do not fit.
int32_t withEscaped(const ClothState &cloth, int32_t a, const float p[3], float half, int32_t after,
                    int32_t count) {
    const RepulsionGrid &g = cloth.scratch->repulsion;
    const RepulsionList &l = cloth.scratch->nearPairs;
    const ClothNode *nodes = cloth.current;
    const int32_t before = count;
    for (int32_t k = 0; k < l.escapedCount; ++k) {
        const int32_t e = g.escaped[k];
        const ClothNode &q = nodes[e];
        if (e <= after || insideWindow(g.grid[a], g.grid[e]) || !(fabsf(q.x - p[0]) <= half) ||
            !(fabsf(q.y - p[1]) <= half) || !(fabsf(q.z - p[2]) <= half))
            continue;
        if (count == g.candidateCapacity) return -1;
        g.candidates[count++] = e;
    }
    return count == before ? count : sortUnique(g.candidates, count);
}

// Node a's turn at p from its test of node `after` on, for a node past the bound or one that may
// meet an escaped node. Its candidates are every node whose build position lies within the reach
// of p less the shift in the build's hash, and the escaped nodes around p: together every node
// that can pass the distance test against p. After every push they are gathered again for the
// nodes above the one that pushed. Tells whether a push moved p.
bool turnGathered(const ClothState &cloth, int32_t a, float p[3], int32_t after,
                  RepulsionRadius radius) {
    const RepulsionGrid &g = cloth.scratch->repulsion;
    const RepulsionList &l = cloth.scratch->nearPairs;
    const ClothNode *nodes = cloth.current;
    const float half = escapeReach(radius.r);
    const float inverseCell = cloth.scratch->listBuild.inverseCell;
    bool pushed = false;
    for (;;) {
        float q[3];
        unshifted(l, p, q);
        int32_t count = gatherRepulsionCandidates(cloth, q, half, inverseCell, after, a);
        if (count >= 0) count = withEscaped(cloth, a, p, half, after, count);
        if (count < 0) {
            // Too crowded to gather: the rest of the turn as the all-pairs loop takes it.
            for (int32_t i = after + 1; i < cloth.nodeCount; ++i) {
                if (!insideWindow(g.grid[a], g.grid[i])) pushed |= repelFrom(p, nodes[i], radius);
            }
            return pushed;
        }
        int32_t k = 0;
        while (k < count && !repelFrom(p, nodes[g.candidates[k]], radius)) ++k;
        if (k == count) return pushed;
        pushed = true;
        after = g.candidates[k];
    }
}

// Records node a, whose turn ended at p past the bound, as escaped, and marks every later node
// whose build position lies within the reach of p less the shift: only those can meet a while
// they stay within the bound. False when there is no room for either.
bool escape(ClothState &cloth, int32_t a, const float p[3], RepulsionRadius radius) {
    const RepulsionGrid &g = cloth.scratch->repulsion;
    RepulsionList &l = cloth.scratch->nearPairs;
    if (l.escapedCount == std::min(escapedLimit, g.movedCapacity)) return false;
    if (l.escapedCount == 0) memset(g.nearEscaped, 0, static_cast<size_t>(cloth.nodeCount));
    g.escaped[l.escapedCount++] = a;
    ++l.escapedNodes;
    float q[3];
    unshifted(l, p, q);
    const int32_t count = gatherRepulsionCandidates(cloth, q, escapeReach(radius.r),
                                                    cloth.scratch->listBuild.inverseCell, a, a);
    if (count < 0) return false;
    for (int32_t k = 0; k < count; ++k) g.nearEscaped[g.candidates[k]] = 1;
    return true;
}

// The turns of every node: over its list while it stays within the bound and meets no escaped
// node, gathered otherwise. When the escaped nodes are too many to follow, the hashed sweep
// takes the turns left.
void sweepList(ClothState &cloth, RepulsionRadius radius) {
    RepulsionList &l = cloth.scratch->nearPairs;
    const RepulsionGrid &g = cloth.scratch->repulsion;
    const float bound2 = displacementBound2(radius.r);
    ClothNode *nodes = cloth.current;
    l.escapedCount = 0;
    float beyond = skipBeyond(l, radius.r);
    for (int32_t a = 0; a < cloth.nodeCount; ++a) {
        if (nodes[a].w == 0.0f) continue;
        float p[3] = {nodes[a].x, nodes[a].y, nodes[a].z};
        const bool nearEscaped = l.escapedCount > 0 && g.nearEscaped[a] != 0;
        if (!nearEscaped && pushesNothing(l, p, g.built[a], beyond)) continue;
        bool pushed = false;
        if (nearEscaped || !l.lists) {
            pushed = turnGathered(cloth, a, p, -1, radius);
        } else {
            const int32_t end = g.listFirst[a + 1];
            for (int32_t k = firstNear(cloth, p, g.listFirst[a], end, radius.r2); k < end;
                 k = firstNear(cloth, p, k + 1, end, radius.r2)) {
                // The test passes again: it is the same float test on the same numbers.
                const bool near = repelFrom(p, nodes[g.listNear[k]], radius);
                VELUMO_CHECK(near);
                pushed = true;
                if (displaced2(l, p, g.built[a]) < bound2) continue;
                // Past the bound the list no longer holds every node a can reach.
                turnGathered(cloth, a, p, g.listNear[k], radius);
                break;
            }
        }
        if (!pushed) continue;
        nodes[a].x = p[0];
        nodes[a].y = p[1];
        nodes[a].z = p[2];
        const float d2 = displaced2(l, p, g.built[a]);
        if (d2 < bound2) {
            if (d2 > l.reach2) l.reach2 = d2, beyond = skipBeyond(l, radius.r);
            continue;
        }
        if (escape(cloth, a, p, radius)) continue;
        ++l.finishedSweeps;
        repelSweepGridFrom(cloth, a + 1);
        return;
    }
}

void sweepHashed(ClothState &cloth) {
    ++cloth.scratch->nearPairs.hashedSweeps;
    repelSweepGrid(cloth);
}

}  // namespace

void repelSweepListed(ClothState &cloth) {
    if (cloth.scratch == nullptr) {
        repelSweep(cloth);
        return;
    }
    RepulsionList &l = cloth.scratch->nearPairs;
    ++l.sweeps;
    const RepulsionRadius radius = repulsionRadius(cloth);
    if (l.pause > 0) {
        --l.pause;
        sweepHashed(cloth);
        return;
    }
    const bool kept = builtFor(cloth, radius) && nodesNearBuild(cloth, radius);
    if (!kept) {
        if (l.lists && l.sweepsOnBuild == 1) l.listlessBuilds = listlessRun;
        l.shift[0] = l.shift[1] = l.shift[2] = l.reach2 = 0.0f;
        const bool listless = l.listlessBuilds > 0;
        const bool built = listless ? measureRepulsionNearest(cloth, radius, escapeReach(radius.r))
                                    : buildRepulsionList(cloth, radius, buildRadius(radius.r));
        if (!built) {
            l.pause = pauseAfterFailure;
            sweepHashed(cloth);
            return;
        }
        l.listlessBuilds -= listless;
        l.listlessBuildsMade += listless;
        l.sweepsOnBuild = 0;
        ++l.builds;
    }
    ++l.sweepsOnBuild;
    l.keptSweeps += kept;
    sweepList(cloth, radius);
}
