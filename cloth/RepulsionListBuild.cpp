// The build of the near-pair list, node range by node range.
//
// Each node's upper list (the nodes above it) is found on its own from the hash, so ranges of
// nodes are listed at the same time, each into its own share of `listNear`. Five consecutive
// nodes of a grid row read the hash once for all of them, and window tests compare grid
// coordinates packed in one word, four at a time. A serial join moves
// the shares together and spreads the upper lists into whole ones. A range whose share is full
// stops, and the join lists the rest of the cloth on the caller from that node on, so the list,
// and whether it fits, never depend on the ranges.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "cloth/Check.h"
#include "cloth/RepulsionHash.h"
#include "cloth/RepulsionList.h"
#include "cloth/StepThreads.h"

namespace {

// Ranges smaller than this are not worth a thread of their own.
constexpr int32_t nodesPerTaskAtLeast = 256;

using Build = RepulsionListBuild;

inline const RepulsionGrid &gridOf(const Build &b) {
    return b.cloth->scratch->repulsion;
}

// Grid coordinates in one word, the row in the high half and the column in the low one, each
// modulo 2^16, so that four window tests take a few instructions.
inline int32_t packedCoord(const RepulsionGridCoord &c) {
    return static_cast<int32_t>(static_cast<uint32_t>(c.row) << 16 |
                                (static_cast<uint32_t>(c.column) & 0xffffu));
}

// Grid coordinates below this fit a packed half with their differences.
constexpr int32_t packedLimit = 32768;

// A box of grid coordinates [corner, corner + span] as the packed test takes it: each half of the
// corner negated, and the span, whose halves are not negative.
struct PackedBox {
    Four::I negatedCorner, span;
};

inline PackedBox packedBox(const RepulsionGridCoord &lo, const RepulsionGridCoord &hi) {
    return {Four::set1(packedCoord({-lo.row, -lo.column})),
            Four::set1(packedCoord({hi.row - lo.row, hi.column - lo.column}))};
}

// The lanes whose packed coordinates lie in the box. Differences are taken per half, so that one
// half cannot borrow from the other, and a half below the corner wraps far above the span.
inline Four::M packedInside4(Four::I keys, const PackedBox &box) {
    const Four::I beyond = Four::subFloored16(Four::add16(keys, box.negatedCorner), box.span);
    return Four::cmpeq(Four::cmpeq16(beyond, Four::set1(0)), Four::set1(-1));
}

// One node's tests: the float test d2 < rb^2, outside its window, above it.
struct Probe {
    Four::R x, y, z, limit;
    PackedBox window;
    Four::I above;
};

Probe probeAt(const Build &b, int32_t a) {
    const ClothNode &node = b.nodes[a];
    const RepulsionGridCoord at = gridOf(b).grid[a];
    return {Four::set1(node.x),
            Four::set1(node.y),
            Four::set1(node.z),
            Four::set1(b.rb2),
            packedBox({at.row - repulsionWindow, at.column - repulsionWindow},
                      {at.row + repulsionWindow, at.column + repulsionWindow}),
            Four::set1(a)};
}

// Appends the nodes of entries [from, to) that pass the probe's tests. False when more than
// `room` would be written. The entries are read four at a time, up to three past `to`: the
// scratch holds more records after both the entries and their keys, and the lanes past `to` are
// dropped.
bool scanEntries(const RepulsionGrid &g, const Probe &q, const int32_t *keys, int32_t from,
                 int32_t to, int32_t *out, int32_t &count, int32_t room) {
    for (int32_t k = from; k < to; k += 4) {
        const RepulsionEntry *e = g.entries + k;
        const RepulsionEntries4 f = loadRepulsionEntries4(e);
        const Four::R d2 = repulsionDistance2x4(q.x, q.y, q.z, f.x, f.y, f.z);
        const Four::M inside = packedInside4(Four::load(keys + k), q.window);
        const Four::M wanted = Four::andm(Four::lanesBelow(to - k),
                                          Four::andNot(inside, Four::cmpgt(f.node, q.above)));
        int mask = Four::bits(Four::andm(wanted, Four::cmplt(d2, q.limit)));
        for (; mask != 0; mask &= mask - 1) {
            if (count == room) return false;
            out[count++] = e[__builtin_ctz(static_cast<unsigned>(mask))].node;
        }
    }
    return true;
}

// Calls read(from, to) for the entries of every row of cells of `cells`. False as soon as a
// read is.
template <typename Read>
bool readCells(const RepulsionGrid &g, const RepulsionCells &cells, Read read) {
    return forEachBucketRow(g, cells, [&](uint32_t first, uint32_t count) {
        return read(g.buckets[first].start, g.buckets[first + count].start);
    });
}

// Writes node a's upper list to `out`: in increasing order, every node above a, outside its
// window, that the float test d2 < rb^2 against a passes. Returns its length, or -1 when it needs
// more than `room` entries on the way.
int32_t listNode(const Build &b, int32_t a, int32_t *out, int32_t room) {
    const Probe q = probeAt(b, a);
    int32_t count = 0;
    const RepulsionCells cells =
        repulsionCellsOf(repulsionBoxAround(b.nodes[a], b.margin), b.inverseCell);
    const RepulsionGrid &g = gridOf(b);
    const bool fits = readCells(g, cells, [&](int32_t from, int32_t to) {
        return scanEntries(g, q, b.keys, from, to, out, count, room);
    });
    return fits ? sortUnique(out, count) : -1;
}

// The nodes near a run of consecutive nodes of one grid row, read from the hash once for all of
// them: every entry above the run's first node, inside the union of their boxes and outside the
// window of at least one of them, one array per field so that four are tested at once. The
// lanes past the end fail the distance test.
struct RunBlock {
    static constexpr int32_t capacity = 384;
    int32_t count;
    float x[capacity + 3], y[capacity + 3], z[capacity + 3];
    int32_t node[capacity + 3], key[capacity + 3];
};

// Cells per axis past which a run's nodes read the hash each on its own. A run of a cloth near
// its rest shape spans two to four.
constexpr int32_t maxRunCells = 8;

inline void append(RunBlock &block, const RepulsionEntry &e, int32_t key) {
    const int32_t c = block.count++;
    block.x[c] = e.x, block.y[c] = e.y, block.z[c] = e.z;
    block.node[c] = e.node;
    block.key[c] = key;
}

// Reads the block of the run [first, end) from the hash, of the nodes above `after`. False when
// it does not fit.
bool gatherRun(const Build &b, int32_t first, int32_t end, int32_t after, RunBlock &block) {
    const RepulsionGrid &g = gridOf(b);
    RepulsionBox box = repulsionBoxAround(b.nodes[first], b.margin);
    for (int32_t a = first + 1; a < end; ++a) widen(box, repulsionBoxAround(b.nodes[a], b.margin));
    const RepulsionGridBox inside = insideEveryWindow(g.grid[first], g.grid[end - 1]);
    const PackedBox window = packedBox(inside.lo, inside.hi);
    block.count = 0;
    // Nodes of a run far apart, as in a cloth that blows up, would take a box of countless cells.
    const RepulsionCells cells = repulsionCellsOf(box, b.inverseCell);
    for (int axis = 0; axis < 3; ++axis) {
        if (cells.hi[axis] - cells.lo[axis] > maxRunCells) return false;
    }
    const RepulsionBox4 box4 = repulsionBox4(box);
    const Four::I above = Four::set1(after);
    const bool fits = readCells(g, cells, [&](int32_t from, int32_t to) {
        for (int32_t k = from; k < to; k += 4) {
            const RepulsionEntry *e = g.entries + k;
            const RepulsionEntries4 f = loadRepulsionEntries4(e);
            const Four::M wanted =
                Four::andm(Four::andNot(packedInside4(Four::load(b.keys + k), window),
                                        Four::cmpgt(f.node, above)),
                           Four::lanesBelow(to - k));
            int mask = Four::bits(Four::andm(insideBox4(box4, f.x, f.y, f.z), wanted));
            for (; mask != 0; mask &= mask - 1) {
                if (block.count == RunBlock::capacity) return false;
                const int lane = __builtin_ctz(static_cast<unsigned>(mask));
                append(block, e[lane], b.keys[k + lane]);
            }
        }
        return true;
    });
    for (int32_t k = block.count; k < block.count + 3; ++k) block.x[k] = NAN;
    return fits;
}

// Node a's upper list from its run's block, as listNode writes it.
int32_t listFromBlock(const Build &b, int32_t a, const RunBlock &block, int32_t *out,
                      int32_t room) {
    const Probe q = probeAt(b, a);
    int32_t count = 0;
    for (int32_t k = 0; k < block.count; k += 4) {
        const Four::R d2 = repulsionDistance2x4(q.x, q.y, q.z, Four::load(block.x + k),
                                                Four::load(block.y + k), Four::load(block.z + k));
        const Four::M wanted = Four::andNot(packedInside4(Four::load(block.key + k), q.window),
                                            Four::cmpgt(Four::load(block.node + k), q.above));
        for (int mask = Four::bits(Four::andm(wanted, Four::cmplt(d2, q.limit))); mask != 0;
             mask &= mask - 1) {
            if (count == room) return -1;
            out[count++] = block.node[k + __builtin_ctz(static_cast<unsigned>(mask))];
        }
    }
    return sortUnique(out, count);
}

// Lists nodes [from, to) into `listNear` from `at` on, up to `shareEnd`; listFirst holds where
// each list starts. Returns the node it stopped at (`to` when all fit) and leaves in `at` the end
// of what it wrote.
int32_t listRange(const Build &b, int32_t from, int32_t to, int32_t &at, int32_t shareEnd) {
    const RepulsionGrid &g = gridOf(b);
    RunBlock block;
    for (int32_t first = from; first < to;) {
        const int32_t end = repulsionRunEnd(*b.cloth, first, to);
        // A crowded neighbourhood overflows the block; its nodes read the hash each on its own.
        const bool shared = gatherRun(b, first, end, first, block);
        for (int32_t a = first; a < end; ++a) {
            g.listFirst[a] = at;
            g.built[a] = b.nodes[a];
            int32_t *out = g.listNear + at;
            const int32_t count = shared ? listFromBlock(b, a, block, out, shareEnd - at)
                                         : listNode(b, a, out, shareEnd - at);
            if (count < 0) return a;
            at += count;
        }
        first = end;
    }
    return to;
}

// The smallest d2 of the float test against node a at q over the lanes of four entries that lie
// outside a's window and pass d2 < limit, or `smallest`.
inline float nearestOf4(const Probe &q, Four::R x, Four::R y, Four::R z, Four::I keys,
                        Four::M lanes, float smallest) {
    const Four::R d2 = repulsionDistance2x4(q.x, q.y, q.z, x, y, z);
    const Four::M wanted =
        Four::andm(Four::andNot(packedInside4(keys, q.window), lanes), Four::cmplt(d2, q.limit));
    alignas(16) float lanesD2[4];
    Four::storeAligned(lanesD2, d2);
    for (int mask = Four::bits(wanted); mask != 0; mask &= mask - 1)
        smallest = std::min(smallest, lanesD2[__builtin_ctz(static_cast<unsigned>(mask))]);
    return smallest;
}

// The distance from node a to its nearest node outside its window, or the build's radius when
// none is nearer than that: from the run's block, or from the hash when the block did not fit.
float nearestDistance(const Build &b, int32_t a, const RunBlock *block) {
    const Probe q = probeAt(b, a);
    float smallest = b.rb2;
    if (block != nullptr) {
        for (int32_t k = 0; k < block->count; k += 4) {
            smallest = nearestOf4(q, Four::load(block->x + k), Four::load(block->y + k),
                                  Four::load(block->z + k), Four::load(block->key + k),
                                  Four::set1(-1), smallest);
        }
    } else {
        const RepulsionGrid &g = gridOf(b);
        readCells(g, repulsionCellsOf(repulsionBoxAround(b.nodes[a], b.margin), b.inverseCell),
                  [&](int32_t from, int32_t to) {
                      for (int32_t k = from; k < to; k += 4) {
                          const RepulsionEntries4 f = loadRepulsionEntries4(g.entries + k);
                          smallest = nearestOf4(q, f.x, f.y, f.z, Four::load(b.keys + k),
                                                Four::lanesBelow(to - k), smallest);
                      }
                      return true;
                  });
    }
    return sqrtf(smallest);
}

// Writes into `built` the position of every node of the task's range and, in w, the distance to
// its nearest node outside its window, up to the build's radius.
void nearestOnlyTask(void *context, int32_t task) {
    const Build &b = *static_cast<const Build *>(context);
    const RepulsionGrid &g = gridOf(b);
    RunBlock block;
    for (int32_t first = b.first[task]; first < b.first[task + 1];) {
        const int32_t end = repulsionRunEnd(*b.cloth, first, b.first[task + 1]);
        const bool shared = gatherRun(b, first, end, -1, block);
        for (int32_t a = first; a < end; ++a) {
            g.built[a] = b.nodes[a];
            g.built[a].w = nearestDistance(b, a, shared ? &block : nullptr);
        }
        first = end;
    }
}

void listTask(void *context, int32_t task) {
    Build &b = *static_cast<Build *>(context);
    int32_t at = b.share[task];
    b.stoppedAt[task] = listRange(b, b.first[task], b.first[task + 1], at, b.share[task + 1]);
    b.written[task] = at;
}

// Moves every task's share down to follow the one before, and lists on the caller whatever a
// full share left out, up to `room`. Returns the length of all the upper lists, or -1 when they
// do not fit.
int32_t joinShares(Build &b, int32_t room) {
    const RepulsionGrid &g = gridOf(b);
    int32_t end = 0;
    for (int32_t t = 0; t < b.tasks; ++t) {
        const int32_t shift = b.share[t] - end;
        const int32_t length = b.written[t] - b.share[t];
        if (shift != 0) {
            memmove(g.listNear + end, g.listNear + b.share[t], static_cast<size_t>(length) * 4);
            for (int32_t a = b.first[t]; a < b.stoppedAt[t]; ++a) g.listFirst[a] -= shift;
        }
        end += length;
        if (b.stoppedAt[t] == b.first[t + 1]) continue;
        ++b.cloth->scratch->nearPairs.spilledBuilds;
        if (listRange(b, b.stoppedAt[t], b.nodeCount, end, room) < b.nodeCount) return -1;
        break;
    }
    g.listFirst[b.nodeCount] = end;
    return end;
}

// Spreads the upper lists into whole ones, in place: node a's list becomes the nodes below it
// that listed a, then a's upper list. Filled from the last node down, every write lands at or
// above the end of the upper lists still to be read, and the nodes below each list arrive in
// decreasing order, filling it from its end. `lowEnd` counts, per node, the nodes below it that
// listed it.
void spreadPairs(const ClothState &cloth, int32_t upperCount, int32_t *lowEnd) {
    const RepulsionGrid &g = cloth.scratch->repulsion;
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

// Writes into built[a].w, for every node a of the task's range, the distance to the nearest node
// of its list (infinity for an empty list), which the sweep uses to skip turns that cannot push.
void nearestTask(void *context, int32_t task) {
    const Build &b = *static_cast<const Build *>(context);
    const RepulsionGrid &g = gridOf(b);
    for (int32_t a = b.first[task]; a < b.first[task + 1]; ++a) {
        const ClothNode &p = g.built[a];
        float nearest2 = INFINITY;
        for (int32_t k = g.listFirst[a]; k < g.listFirst[a + 1]; ++k) {
            const ClothNode &q = b.nodes[g.listNear[k]];
            const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
            nearest2 = std::min(nearest2, dx * dx + dy * dy + dz * dz);
        }
        g.built[a].w = sqrtf(nearest2);
    }
}

// Writes the packed grid coordinates of every entry of the hash into `entryKeys`, over the slots,
// which only the hashed sweep needs and which its next hash writes again. Null when they do not
// fit.
const int32_t *packEntryCoords(const ClothState &cloth) {
    const RepulsionGrid &g = cloth.scratch->repulsion;
    const int32_t columns = cloth.twoSheets ? 2 * cloth.columns : cloth.columns;
    if (columns >= packedLimit || cloth.nodeCount / cloth.columns >= packedLimit) return nullptr;
    const int32_t entries = g.buckets[g.bucketMask + 1].start;
    for (int32_t e = 0; e < entries; ++e) g.entryKeys[e] = packedCoord(g.grid[g.entries[e].node]);
    return g.entryKeys;
}

// Whether every node's list holds nodes of the cloth other than itself, in increasing order, as
// the sweep takes them.
[[maybe_unused]] bool listsAreOrdered(const RepulsionGrid &g, int32_t n) {
    for (int32_t a = 0; a < n; ++a) {
        if (g.listFirst[a + 1] < g.listFirst[a]) return false;
        for (int32_t k = g.listFirst[a]; k < g.listFirst[a + 1]; ++k) {
            const int32_t i = g.listNear[k];
            if (i < 0 || i >= n || i == a || (k > g.listFirst[a] && g.listNear[k - 1] >= i))
                return false;
        }
    }
    return true;
}

int32_t taskCount(int32_t nodeCount) {
    const int32_t byNodes = std::max<int32_t>(1, nodeCount / nodesPerTaskAtLeast);
    return std::min(std::min(stepThreadCount(), byNodes), repulsionListBuildTasks);
}

// Hashes the cloth for a build of radius `buildRadius` and divides its nodes between the tasks.
// False when a node is not finite or the scratch cannot be had.
bool startBuild(ClothState &cloth, float buildRadius) {
    if (cloth.scratch == nullptr) return false;
    cloth.scratch->nearPairs.valid = false;
    const int32_t n = cloth.nodeCount;
    const ClothNode *nodes = cloth.current;
    for (int32_t k = 0; k < n; ++k) {
        if (!isfinite(nodes[k].x) || !isfinite(nodes[k].y) || !isfinite(nodes[k].z)) return false;
    }
    const float margin = buildRadius * repulsionGatherSlack;
    Build &b = cloth.scratch->listBuild;
    b.cloth = &cloth;
    b.inverseCell = hashRepulsionNodes(cloth, margin);
    if (b.inverseCell == 0.0f) return false;
    b.keys = packEntryCoords(cloth);
    if (b.keys == nullptr) return false;
    b.nodes = nodes;
    b.margin = margin;
    b.rb2 = buildRadius * buildRadius;
    b.nodeCount = n;
    b.tasks = taskCount(n);
    for (int32_t t = 0; t <= b.tasks; ++t)
        b.first[t] = static_cast<int32_t>(static_cast<int64_t>(n) * t / b.tasks);
    return true;
}

// Records what the build was made for.
void finishBuild(ClothState &cloth, RepulsionRadius radius, bool lists) {
    const RepulsionGrid &g = cloth.scratch->repulsion;
    RepulsionList &l = cloth.scratch->nearPairs;
    l.generation = g.generation;
    l.hash = g.hashes;
    l.nodeCount = cloth.nodeCount;
    l.columns = cloth.columns;
    l.rows = cloth.rows;
    l.sheetNodeCount = cloth.sheetNodeCount;
    l.twoSheets = cloth.twoSheets;
    l.radius = radius.r;
    l.lists = lists;
    l.valid = true;
}

}  // namespace

bool measureRepulsionNearest(ClothState &cloth, RepulsionRadius radius, float reach) {
    if (!startBuild(cloth, reach)) return false;
    runStepTasks(cloth.scratch->listBuild.tasks, nearestOnlyTask, &cloth.scratch->listBuild);
    finishBuild(cloth, radius, false);
    return true;
}

bool buildRepulsionList(ClothState &cloth, RepulsionRadius radius, float buildRadius) {
    if (!startBuild(cloth, buildRadius)) return false;
    const int32_t n = cloth.nodeCount;
    Build &b = cloth.scratch->listBuild;
    const RepulsionGrid &g = cloth.scratch->repulsion;
    // The upper lists take at most half the list, so that their spread fits; the shares divide
    // that half in proportion to the nodes.
    const int32_t room = (g.pairCapacity - repulsionListPadding) / 2;
    for (int32_t t = 0; t <= b.tasks; ++t)
        b.share[t] = static_cast<int32_t>(static_cast<int64_t>(room) * t / b.tasks);
    runStepTasks(b.tasks, listTask, &b);
    const int32_t upper = joinShares(b, room);
    if (upper < 0) return false;
    VELUMO_CHECK(upper <= room);
    // The keys are read: their memory now counts each node's listings by the nodes below it.
    int32_t *below = g.listedBelow;
    memset(below, 0, static_cast<size_t>(n) * sizeof(int32_t));
    for (int32_t k = 0; k < upper; ++k) ++below[g.listNear[k]];
    spreadPairs(cloth, upper, below);
    for (int32_t k = 2 * upper; k < 2 * upper + repulsionListPadding; ++k) g.listNear[k] = 0;
    VELUMO_CHECK(g.listFirst[n] == 2 * upper && listsAreOrdered(g, n));
    runStepTasks(b.tasks, nearestTask, &b);
    finishBuild(cloth, radius, true);
    return true;
}
