#include "cloth/RepulsionGrid.h"

#include <math.h>

#include <algorithm>
#include <atomic>

#include "PageAlloc.h"
#include "cloth/Check.h"
#include "cloth/Cloth.h"
#include "cloth/RepulsionHash.h"
#include "cloth/StepThreads.h"

namespace {

constexpr int32_t defaultCandidateLimit = 4096;
constexpr int32_t defaultPairsPerNode = 32;

inline bool isFinite(const float p[3]) {
    return isfinite(p[0]) && isfinite(p[1]) && isfinite(p[2]);
}

// The all-pairs loop for node a from index `first` on, for the rare node whose neighbourhood
// holds more candidates than the buffer after a push.
void scanFrom(const ClothState &cloth, int32_t first, const RepulsionGridCoord &ga, float p[3],
              RepulsionRadius radius) {
    const ClothNode *nodes = cloth.current;
    for (int32_t i = first; i < cloth.nodeCount; ++i) {
        if (insideWindow(ga, cloth.scratch->repulsion.grid[i])) continue;
        repelFrom(p, nodes[i], radius);
    }
}

bool ensureScratch(RepulsionGrid &g, int32_t nodeCount) {
    if (g.pages != nullptr && nodeCount <= g.nodeCapacity) return true;
    releaseRepulsionGrid(g);
    const int32_t candidateLimit = g.candidateLimit > 0 ? g.candidateLimit : defaultCandidateLimit;
    const int32_t pairsPerNode = g.pairsPerNode > 0 ? g.pairsPerNode : defaultPairsPerNode;
    uint32_t bucketCount = 1024;
    // Rows of cells take runs of buckets, and runs of rows that overlap read each other's nodes:
    // twice as many buckets as nodes keeps that rare.
    while (bucketCount < 2 * static_cast<uint32_t>(nodeCount)) bucketCount *= 2;
    const int32_t candidateCapacity = std::max<int32_t>(1, std::min(candidateLimit, nodeCount));
    const int32_t movedCapacity = nodeCount / 8 + 64;
    const size_t n = static_cast<size_t>(nodeCount);
    const size_t moved = static_cast<size_t>(movedCapacity);
    const size_t candidates = static_cast<size_t>(candidateCapacity);
    const size_t blockSlots = candidates + 3;
    const size_t pairs = n * static_cast<size_t>(pairsPerNode) + 64;
    const size_t bytes = (n + moved + candidates) * sizeof(RepulsionEntry) + n * sizeof(ClothNode) +
                         6 * blockSlots * sizeof(float) + n * sizeof(RepulsionGridCoord) +
                         (bucketCount + 1) * sizeof(RepulsionBucket) +
                         (n + moved + candidates + n + 1 + pairs) * sizeof(int32_t);
    char *pages = static_cast<char *>(pageAlloc(bytes));
    if (pages == nullptr) return false;
    g.pages = pages;
    g.bytes = bytes;
    g.nodeCapacity = nodeCount;
    g.candidateCapacity = candidateCapacity;
    g.movedCapacity = movedCapacity;
    g.pairCapacity = static_cast<int32_t>(pairs);
    ++g.generation;
    g.bucketMask = bucketCount - 1;
    // Sixteen-byte records first, so that every array stays aligned to its element.
    g.entries = reinterpret_cast<RepulsionEntry *>(pages);
    g.moved = g.entries + n;
    g.found = g.moved + moved;
    g.built = reinterpret_cast<ClothNode *>(g.found + candidates);
    g.blockX = reinterpret_cast<float *>(g.built + n);
    g.blockY = g.blockX + blockSlots;
    g.blockZ = g.blockY + blockSlots;
    g.blockNode = reinterpret_cast<int32_t *>(g.blockZ + blockSlots);
    g.blockRow = g.blockNode + blockSlots;
    g.blockColumn = g.blockRow + blockSlots;
    g.grid = reinterpret_cast<RepulsionGridCoord *>(g.blockColumn + blockSlots);
    g.buckets = reinterpret_cast<RepulsionBucket *>(g.grid + n);
    g.slot = reinterpret_cast<int32_t *>(g.buckets + bucketCount + 1);
    g.movedNext = g.slot + n;
    g.candidates = g.movedNext + moved;
    g.listFirst = g.candidates + candidates;
    g.listNear = g.listFirst + n + 1;
    // The listed sweep and the list build use the hash's arrays while nothing else does.
    g.entryKeys = g.slot;
    g.listedBelow = g.slot;
    g.nearEscaped = reinterpret_cast<uint8_t *>(g.slot);
    g.escaped = g.movedNext;
    return true;
}

// Nodes from which the hash is built on the step threads: below it the hand-overs cost about
// what they gain, and more on a busy machine.
constexpr int32_t spreadHashNodesAtLeast = 1 << 18;
constexpr int32_t spreadHashTasks = 32;

// The hash built on the step threads, with the same entries, buckets and slots: the buckets are
// counted and filled with atomic operations, then each bucket's nodes are put back in increasing
// index order. Tasks take ranges of nodes, or of buckets, by their number.
struct SpreadHash {
    const ClothState *cloth;
    float inverseCell;
    int32_t bucketStart[spreadHashTasks + 1];  // where each task's buckets start in the entries
};

inline int32_t taskBound(int64_t count, int32_t task) {
    return static_cast<int32_t>(count * task / spreadHashTasks);
}

void clearBucketsTask(void *context, int32_t task) {
    const SpreadHash &h = *static_cast<const SpreadHash *>(context);
    RepulsionGrid &g = h.cloth->scratch->repulsion;
    const int64_t buckets = static_cast<int64_t>(g.bucketMask) + 1;
    for (int32_t b = taskBound(buckets, task); b < taskBound(buckets, task + 1); ++b)
        g.buckets[b] = {0, -1};
}

// Calls visit(k, node) for every node k of the task's range.
template <typename Visit>
void forNodesOfTask(const ClothState &cloth, int32_t task, Visit visit) {
    for (int32_t k = taskBound(cloth.nodeCount, task); k < taskBound(cloth.nodeCount, task + 1);
         ++k)
        visit(k, cloth.current[k]);
}

void countNodesTask(void *context, int32_t task) {
    const SpreadHash &h = *static_cast<const SpreadHash *>(context);
    const ClothState &cloth = *h.cloth;
    RepulsionGrid &g = cloth.scratch->repulsion;
    forNodesOfTask(cloth, task, [&](int32_t k, const ClothNode &node) {
        g.grid[k] = repulsionGridCoord(cloth, k);
        const float p[3] = {node.x, node.y, node.z};
        if (!isFinite(p)) {
            g.slot[k] = -1;
            return;
        }
        const uint32_t b = repulsionBucketOfPoint(g, p, h.inverseCell);
        g.slot[k] = static_cast<int32_t>(b);
        std::atomic_ref<int32_t>(g.buckets[b].start).fetch_add(1, std::memory_order_relaxed);
    });
}

// The count of the task's nodes, into the start of the next task's buckets.
void sumBucketsTask(void *context, int32_t task) {
    SpreadHash &h = *static_cast<SpreadHash *>(context);
    const RepulsionGrid &g = h.cloth->scratch->repulsion;
    const int64_t buckets = static_cast<int64_t>(g.bucketMask) + 1;
    int32_t count = 0;
    for (int32_t b = taskBound(buckets, task); b < taskBound(buckets, task + 1); ++b)
        count += g.buckets[b].start;
    h.bucketStart[task + 1] = count;
}

// The counts of the task's buckets become their ends, from the end of the tasks before.
void endBucketsTask(void *context, int32_t task) {
    const SpreadHash &h = *static_cast<const SpreadHash *>(context);
    RepulsionGrid &g = h.cloth->scratch->repulsion;
    const int64_t buckets = static_cast<int64_t>(g.bucketMask) + 1;
    int32_t end = h.bucketStart[task];
    for (int32_t b = taskBound(buckets, task); b < taskBound(buckets, task + 1); ++b) {
        end += g.buckets[b].start;
        g.buckets[b].start = end;
    }
}

void fillBucketsTask(void *context, int32_t task) {
    const SpreadHash &h = *static_cast<const SpreadHash *>(context);
    const ClothState &cloth = *h.cloth;
    RepulsionGrid &g = cloth.scratch->repulsion;
    forNodesOfTask(cloth, task, [&](int32_t k, const ClothNode &node) {
        if (g.slot[k] < 0) return;
        const int32_t e = std::atomic_ref<int32_t>(g.buckets[g.slot[k]].start)
                              .fetch_sub(1, std::memory_order_relaxed) -
                          1;
        g.entries[e] = {node.x, node.y, node.z, k};
    });
}

// Each bucket's entries in increasing index order, and the slots of their nodes.
void orderBucketsTask(void *context, int32_t task) {
    const SpreadHash &h = *static_cast<const SpreadHash *>(context);
    RepulsionGrid &g = h.cloth->scratch->repulsion;
    const int64_t buckets = static_cast<int64_t>(g.bucketMask) + 1;
    for (int32_t b = taskBound(buckets, task); b < taskBound(buckets, task + 1); ++b) {
        RepulsionEntry *first = g.entries + g.buckets[b].start;
        RepulsionEntry *last = g.entries + g.buckets[b + 1].start;
        const auto byNode = [](const RepulsionEntry &x, const RepulsionEntry &y) {
            return x.node < y.node;
        };
        // Most buckets hold a node or two; a crumpled cloth may crowd thousands into one.
        if (last - first > 16) {
            std::sort(first, last, byNode);
        } else {
            for (RepulsionEntry *e = first + 1; e < last; ++e) {
                const RepulsionEntry moving = *e;
                RepulsionEntry *to = e;
                for (; to > first && byNode(moving, to[-1]); --to) *to = to[-1];
                *to = moving;
            }
        }
        for (RepulsionEntry *e = first; e < last; ++e)
            g.slot[e->node] = static_cast<int32_t>(e - g.entries);
    }
}

void buildGridSpread(const ClothState &cloth, float inverseCell) {
    RepulsionGrid &g = cloth.scratch->repulsion;
    const uint32_t bucketCount = g.bucketMask + 1;
    SpreadHash h{&cloth, inverseCell, {}};
    runStepTasks(spreadHashTasks, clearBucketsTask, &h);
    g.buckets[bucketCount] = {0, -1};
    runStepTasks(spreadHashTasks, countNodesTask, &h);
    runStepTasks(spreadHashTasks, sumBucketsTask, &h);
    h.bucketStart[0] = 0;
    for (int32_t t = 0; t < spreadHashTasks; ++t) h.bucketStart[t + 1] += h.bucketStart[t];
    runStepTasks(spreadHashTasks, endBucketsTask, &h);
    g.buckets[bucketCount].start = h.bucketStart[spreadHashTasks];
    runStepTasks(spreadHashTasks, fillBucketsTask, &h);
    runStepTasks(spreadHashTasks, orderBucketsTask, &h);
}

// Hashes every node with finite coordinates by its cell, each bucket's nodes in a row in
// increasing index order. A node with an infinite or NaN coordinate can never pass the distance
// test (its d2 is infinite or NaN), so leaving it out of the hash changes no result.
void buildGrid(const ClothState &cloth, float inverseCell) {
    RepulsionGrid &g = cloth.scratch->repulsion;
    const uint32_t bucketCount = g.bucketMask + 1;
    g.movedCount = 0;
    ++g.hashes;
    if (cloth.nodeCount >= spreadHashNodesAtLeast && stepThreadCount() > 1) {
        buildGridSpread(cloth, inverseCell);
        VELUMO_CHECK(g.buckets[0].start == 0 && g.buckets[bucketCount].start <= cloth.nodeCount);
        return;
    }
    for (uint32_t b = 0; b <= bucketCount; ++b) g.buckets[b] = {0, -1};
    const ClothNode *nodes = cloth.current;
    const int32_t n = cloth.nodeCount;
    int32_t row = 0, column = 0, sheetColumn = 0;
    for (int32_t k = 0; k < n; ++k) {
        if (cloth.twoSheets && k == cloth.sheetNodeCount) sheetColumn = cloth.columns;
        g.grid[k] = {row, column + sheetColumn};
        if (++column == cloth.columns) {
            column = 0;
            ++row;
        }
        const float p[3] = {nodes[k].x, nodes[k].y, nodes[k].z};
        if (!isFinite(p)) {
            g.slot[k] = -1;
            continue;
        }
        const uint32_t b = repulsionBucketOfPoint(g, p, inverseCell);
        g.slot[k] = static_cast<int32_t>(b);
        ++g.buckets[b].start;
    }
    // The counts become the ends of the buckets; filling each from its end leaves its start.
    int32_t end = 0;
    for (uint32_t b = 0; b < bucketCount; ++b) {
        end += g.buckets[b].start;
        g.buckets[b].start = end;
    }
    g.buckets[bucketCount].start = end;
    for (int32_t k = n - 1; k >= 0; --k) {
        if (g.slot[k] < 0) continue;
        const int32_t e = --g.buckets[g.slot[k]].start;
        g.entries[e] = {nodes[k].x, nodes[k].y, nodes[k].z, k};
        g.slot[k] = e;
    }
    VELUMO_CHECK(g.buckets[0].start == 0 && g.buckets[bucketCount].start <= n);
}

// Records where node a ended its turn. A node that left its bucket leaves a dead entry behind (a
// NaN coordinate fails every box test) and joins the moved chain of its new bucket; when that
// store is full, the whole hash is built again from the positions as they are now.
void rehash(const ClothState &cloth, int32_t a, const float p[3], uint32_t from, uint32_t to,
            float inverseCell) {
    RepulsionGrid &g = cloth.scratch->repulsion;
    const int32_t s = g.slot[a];
    RepulsionEntry &entry = s >= 0 ? g.entries[s] : g.moved[-1 - s];
    VELUMO_CHECK(entry.node == a);
    if (to == from) {
        entry.x = p[0];
        entry.y = p[1];
        entry.z = p[2];
        return;
    }
    if (g.movedCount == g.movedCapacity) {
        buildGrid(cloth, inverseCell);
        return;
    }
    entry.x = NAN;
    const int32_t k = g.movedCount++;
    g.moved[k] = {p[0], p[1], p[2], a};
    g.movedNext[k] = g.buckets[to].movedHead;
    g.buckets[to].movedHead = k;
    g.slot[a] = -1 - k;
}

// The box and index tests of one gather, without early exits: most entries fail one of them and
// which one is hard to foresee, so the gather appends every entry and advances the count by the
// outcome, with no branch to mispredict.
struct Filter {
    RepulsionBox4 box;
    Four::I above;  // only nodes above this index are wanted
    // The bounds of one entry's x, y and z, for entries one at a time.
    Four::R lo, hi;
    int32_t after;
};

inline Filter filterFor(const RepulsionBox &b, int32_t after) {
    return {repulsionBox4(b), Four::set1(after), Four::setLanes(b.lo[0], b.lo[1], b.lo[2], 0.0f),
            Four::setLanes(b.hi[0], b.hi[1], b.hi[2], 0.0f), after};
}

// Appends the wanted ones of four entries, in the order they came; `out` has room for all four.
inline int32_t collectFour(const Filter &f, const RepulsionEntry *e, RepulsionEntry *out,
                           int32_t count) {
    const RepulsionEntries4 four = loadRepulsionEntries4(e);
    const int mask = Four::bits(
        Four::andm(insideBox4(f.box, four.x, four.y, four.z), Four::cmpgt(four.node, f.above)));
    for (int lane = 0; lane < 4; ++lane) {
        out[count] = e[lane];
        count += (mask >> lane) & 1;
    }
    return count;
}

inline int32_t wanted(const Filter &f, const RepulsionEntry &e) {
    const Four::R p = Four::load(&e.x);
    const int inside = Four::bits(Four::andm(Four::cmpge(p, f.lo), Four::cmple(p, f.hi)));
    return ((inside & 7) == 7) & (e.node > f.after);
}

// Appends the wanted entries of buckets [first, first + count), the moved ones included, to
// `found` from `count` on. Returns the new count, or -1 when the buffer could overflow.
int32_t collect(const RepulsionGrid &g, const Filter &filter, uint32_t first, uint32_t buckets,
                int32_t count) {
    RepulsionEntry *out = g.found;
    const RepulsionEntry *e = g.entries + g.buckets[first].start;
    const RepulsionEntry *end = g.entries + g.buckets[first + buckets].start;
    if (end - e > g.candidateCapacity - count) return -1;
    for (; end - e >= 4; e += 4) count = collectFour(filter, e, out, count);
    for (; e < end; ++e) {
        out[count] = *e;
        count += wanted(filter, *e);
    }
    if (g.movedCount == 0) return count;
    for (uint32_t b = first; b < first + buckets; ++b) {
        for (int32_t k = g.buckets[b].movedHead; k >= 0; k = g.movedNext[k]) {
            if (count == g.candidateCapacity) return -1;
            out[count] = g.moved[k];
            count += wanted(filter, g.moved[k]);
        }
    }
    return count;
}

// Reads into `found` every hashed node above `after` inside `box`. Returns their count, or -1
// when they might not fit.
int32_t collectBox(const RepulsionGrid &g, const RepulsionBox &box, float inverseCell,
                   int32_t after) {
    const Filter filter = filterFor(box, after);
    int32_t count = 0;
    forEachBucketRow(g, repulsionCellsOf(box, inverseCell), [&](uint32_t first, uint32_t n) {
        count = collect(g, filter, first, n, count);
        return count >= 0;
    });
    VELUMO_CHECK(count <= g.candidateCapacity);
    return count;
}

// Collects, in increasing order, every node above `after` inside `box` and outside a's grid
// window. Returns -1 when they might not fit the candidate buffer.
int32_t gather(const RepulsionGrid &g, const RepulsionBox &box, float inverseCell, int32_t after,
               const RepulsionGridCoord &at) {
    const int32_t count = collectBox(g, box, inverseCell, after);
    if (count < 0) return -1;
    int32_t kept = 0;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t node = g.found[k].node;
        g.candidates[kept] = node;
        kept += !insideWindow(at, g.grid[node]);
    }
    return sortUnique(g.candidates, kept);
}

// The nodes near a run of consecutive nodes of one grid row, gathered once for all of them: every
// hashed node inside the union of their boxes that lies outside the window of at least one of
// them. Nodes other than the run's own do not move during the run's turns, and the run's own
// lie in each other's windows, so the list stays exact until the run is done.
struct BlockList {
    RepulsionBox box;
    int32_t count;
};

bool gatherBlock(const RepulsionGrid &g, BlockList &block, float inverseCell,
                 const RepulsionGridCoord &first, const RepulsionGridCoord &last) {
    const int32_t count = collectBox(g, block.box, inverseCell, -1);
    if (count < 0) return false;
    const RepulsionGridBox inside = insideEveryWindow(first, last);
    int32_t kept = 0;
    for (int32_t k = 0; k < count; ++k) {
        const RepulsionEntry &e = g.found[k];
        const RepulsionGridCoord c = g.grid[e.node];
        g.blockX[kept] = e.x;
        g.blockY[kept] = e.y;
        g.blockZ[kept] = e.z;
        g.blockNode[kept] = e.node;
        g.blockRow[kept] = c.row;
        g.blockColumn[kept] = c.column;
        kept += !((c.row >= inside.lo.row) & (c.row <= inside.hi.row) &
                  (c.column >= inside.lo.column) & (c.column <= inside.hi.column));
    }
    // The lanes past the end fail the distance test.
    for (int32_t k = kept; k < kept + 3; ++k) g.blockX[k] = NAN;
    block.count = kept;
    return true;
}

// The candidates of node a at p from the run's list: every node above `after`, outside a's
// window, that passes the very distance test of repelFrom now. Unlike a box, the test holds
// only while p stays where it is.
int32_t nearFromBlock(const RepulsionGrid &g, const BlockList &block, const float p[3], float r2,
                      int32_t after, const RepulsionGridCoord &at) {
    const Four::R px = Four::set1(p[0]), py = Four::set1(p[1]), pz = Four::set1(p[2]);
    const Four::R radius2 = Four::set1(r2);
    const Four::I above = Four::set1(after);
    // Grid coordinates are small, so the bounds of the window cannot overflow.
    const Four::I rowLo = Four::set1(at.row - repulsionWindow - 1);
    const Four::I rowHi = Four::set1(at.row + repulsionWindow + 1);
    const Four::I columnLo = Four::set1(at.column - repulsionWindow - 1);
    const Four::I columnHi = Four::set1(at.column + repulsionWindow + 1);
    int32_t count = 0;
    for (int32_t k = 0; k < block.count; k += 4) {
        const Four::R d2 = repulsionDistance2x4(px, py, pz, Four::load(g.blockX + k),
                                                Four::load(g.blockY + k), Four::load(g.blockZ + k));
        const Four::I row = Four::load(g.blockRow + k), column = Four::load(g.blockColumn + k);
        const Four::M inside =
            Four::andm(Four::andm(Four::cmpgt(row, rowLo), Four::cmplt(row, rowHi)),
                       Four::andm(Four::cmpgt(column, columnLo), Four::cmplt(column, columnHi)));
        const Four::M later = Four::andNot(inside, Four::cmpgt(Four::load(g.blockNode + k), above));
        forEachLane(Four::bits(Four::andm(Four::cmplt(d2, radius2), later)),
                    [&](int lane) { g.candidates[count++] = g.blockNode[k + lane]; });
    }
    return sortUnique(g.candidates, count);
}

// The turn of node a. From the hash, the candidates are the nodes in the box around p that holds
// every node that can pass; as long as p's box after a push stays inside the gathered one, the
// rest of the list still holds them all, otherwise the nodes above the one just tested are
// gathered again around the new p. From the run's list, which holds every node of p's box, the
// candidates pass the distance test itself, so after every push those above the one just
// tested are found again. Tells whether a was pushed at all.
bool repelNode(ClothState &cloth, int32_t a, float p[3], RepulsionRadius radius, float margin,
               float inverseCell, const BlockList *block) {
    const RepulsionGrid &g = cloth.scratch->repulsion;
    const RepulsionGridCoord at = g.grid[a];
    const ClothNode *nodes = cloth.current;
    RepulsionBox gathered = repulsionBoxAround(p, margin);
    bool near = block != nullptr && contains(block->box, gathered);
    int32_t count = near ? nearFromBlock(g, *block, p, radius.r2, -1, at)
                         : gather(g, gathered, inverseCell, -1, at);
    int32_t k = 0;
    bool pushed = false;
    while (k < count) {
        const int32_t i = g.candidates[k++];
        if (!repelFrom(p, nodes[i], radius)) continue;
        pushed = true;
        const RepulsionBox moved = repulsionBoxAround(p, margin);
        if (!near && contains(gathered, moved)) continue;
        gathered = moved;
        near = block != nullptr && contains(block->box, gathered);
        count = near ? nearFromBlock(g, *block, p, radius.r2, i, at)
                     : gather(g, gathered, inverseCell, i, at);
        k = 0;
        if (count < 0) {
            scanFrom(cloth, i + 1, at, p, radius);
            return true;
        }
    }
    if (count < 0) {
        // Nothing has moved a yet, so its whole turn can be the all-pairs one.
        repelNeighbours(cloth, a);
        p[0] = cloth.current[a].x;
        p[1] = cloth.current[a].y;
        p[2] = cloth.current[a].z;
        return true;
    }
    return pushed;
}

inline float inverseCellFor(float margin) {
    return 1.0f / (margin * repulsionCellWidth);
}

inline bool takesTurn(const ClothNode &node) {
    const float p[3] = {node.x, node.y, node.z};
    // Nothing is ever within the radius of a node with a non-finite coordinate.
    return node.w != 0.0f && isFinite(p);
}

}  // namespace

void repelSweepGrid(ClothState &cloth) {
    repelSweepGridFrom(cloth, 0);
}

void repelSweepGridFrom(ClothState &cloth, int32_t from) {
    const int32_t n = cloth.nodeCount;
    const RepulsionRadius radius = repulsionRadius(cloth);
    ClothNode *nodes = cloth.current;
    if (cloth.scratch == nullptr || !ensureScratch(cloth.scratch->repulsion, n)) {
        for (int32_t a = from; a < n; ++a) repelNeighbours(cloth, a);
        return;
    }
    VELUMO_CHECK(cloth.columns >= 2 && cloth.rows >= 2);
    const RepulsionGrid &g = cloth.scratch->repulsion;
    const float margin = radius.r * repulsionGatherSlack;
    const float inverseCell = inverseCellFor(margin);
    buildGrid(cloth, inverseCell);
    for (int32_t first = from; first < n;) {
        const int32_t end = repulsionRunEnd(cloth, first, n);
        BlockList block;
        int32_t active = 0;
        for (int32_t b = first; b < end; ++b) {
            if (!takesTurn(nodes[b])) continue;
            // The very boxes the turns start from, so that each lies inside the union.
            const RepulsionBox box = repulsionBoxAround(nodes[b], margin);
            if (active++ == 0) {
                block.box = box;
                continue;
            }
            widen(block.box, box);
        }
        const bool shared =
            active > 1 && gatherBlock(g, block, inverseCell, g.grid[first], g.grid[end - 1]);
        for (int32_t a = first; a < end; ++a) {
            if (!takesTurn(nodes[a])) continue;
            const float start[3] = {nodes[a].x, nodes[a].y, nodes[a].z};
            float p[3] = {start[0], start[1], start[2]};
            // A node no push reached stays where the hash holds it.
            if (!repelNode(cloth, a, p, radius, margin, inverseCell, shared ? &block : nullptr))
                continue;
            const uint32_t from = repulsionBucketOfPoint(g, start, inverseCell);
            nodes[a].x = p[0];
            nodes[a].y = p[1];
            nodes[a].z = p[2];
            // A finite node stays finite: one push moves it by at most the radius.
            VELUMO_CHECK(isFinite(p));
            rehash(cloth, a, p, from, repulsionBucketOfPoint(g, p, inverseCell), inverseCell);
        }
        first = end;
    }
}

int32_t gatherRepulsionCandidates(const ClothState &cloth, const float centre[3], float half,
                                  float inverseCell, int32_t after, int32_t node) {
    const RepulsionGrid &g = cloth.scratch->repulsion;
    return gather(g, repulsionBoxAround(centre, half), inverseCell, after, g.grid[node]);
}

float hashRepulsionNodes(const ClothState &cloth, float margin) {
    if (cloth.scratch == nullptr || !ensureScratch(cloth.scratch->repulsion, cloth.nodeCount))
        return 0.0f;
    const float inverse = inverseCellFor(margin);
    buildGrid(cloth, inverse);
    return inverse;
}

void releaseRepulsionGrid(RepulsionGrid &g) {
    pageRelease(g.pages);
    const RepulsionGrid kept = g;
    g = RepulsionGrid{};
    g.candidateLimit = kept.candidateLimit;
    g.pairsPerNode = kept.pairsPerNode;
    g.generation = kept.generation;
}
