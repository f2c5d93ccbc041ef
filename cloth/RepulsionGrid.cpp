#include "cloth/RepulsionGrid.h"

#include <math.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "PageAlloc.h"
#include "cloth/Cloth.h"

namespace {

constexpr int32_t defaultCandidateLimit = 4096;
constexpr int32_t defaultPairsPerNode = 32;

constexpr float gatherSlack = repulsionGatherSlack;

// Cells one and a half gather margins wide: a gather box spans two or three per axis, and a
// few fuller rows of cells cost less to read than many emptier ones.
constexpr float cellWidth = 1.5f;

constexpr int32_t window = repulsionWindow;

// Nodes of one grid row that share a gather: five consecutive ones lie within four columns of
// each other, each in every other's window, which the shared list relies on.
constexpr int32_t runLength = 5;

struct Cell {
    int32_t c[3];
};

struct CellRange {
    Cell lo, hi;
};

struct CellSize {
    float inverse[3];  // per axis
};

inline bool isFinite(const float p[3]) {
    return isfinite(p[0]) && isfinite(p[1]) && isfinite(p[2]);
}

inline Cell cellAt(const float p[3], const CellSize &size) {
    return {{repulsionCellOf(p[0], size.inverse[0]), repulsionCellOf(p[1], size.inverse[1]),
             repulsionCellOf(p[2], size.inverse[2])}};
}

// An axis-aligned box around a point, its bounds rounded like every float. A node that passes the
// distance test against p lies inside boxAround(p, margin): on each axis its coordinate is within
// margin of p's, and rounding the bound is monotonic, so it cannot fall outside the rounded one.
struct Box {
    float lo[3], hi[3];
};

inline Box boxAround(const float p[3], float half) {
    Box box;
    for (int k = 0; k < 3; ++k) {
        box.lo[k] = p[k] - half;
        box.hi[k] = p[k] + half;
    }
    return box;
}

inline bool contains(const Box &outer, const Box &inner) {
    for (int k = 0; k < 3; ++k) {
        if (inner.lo[k] < outer.lo[k] || inner.hi[k] > outer.hi[k]) return false;
    }
    return true;
}

inline CellRange cellsOf(const Box &box, const CellSize &size) {
    CellRange range;
    for (int k = 0; k < 3; ++k) {
        range.lo.c[k] = repulsionCellOf(box.lo[k], size.inverse[k]);
        range.hi.c[k] = repulsionCellOf(box.hi[k], size.inverse[k]);
    }
    return range;
}

inline uint32_t bucketOf(const RepulsionGrid &g, const Cell &cell) {
    return repulsionBucketOf(g, cell.c[0], cell.c[1], cell.c[2]);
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
    return true;
}

// Hashes every node with finite coordinates by its cell, each bucket's nodes in a row in
// increasing index order. A node with an infinite or NaN coordinate can never pass the distance
// test (its d2 is infinite or NaN), so leaving it out of the hash changes no result.
void buildGrid(const ClothState &cloth, const CellSize &size) {
    RepulsionGrid &g = cloth.scratch->repulsion;
    const uint32_t bucketCount = g.bucketMask + 1;
    for (uint32_t b = 0; b <= bucketCount; ++b) g.buckets[b] = {0, -1};
    g.movedCount = 0;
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
        const uint32_t b = bucketOf(g, cellAt(p, size));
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
}

// Records where node a ended its turn. A node that left its bucket leaves a dead entry behind (a
// NaN coordinate fails every box test) and joins the moved chain of its new bucket; when that
// store is full, the whole hash is built again from the positions as they are now.
void rehash(const ClothState &cloth, int32_t a, const float p[3], uint32_t from, uint32_t to,
            const CellSize &size) {
    RepulsionGrid &g = cloth.scratch->repulsion;
    const int32_t s = g.slot[a];
    RepulsionEntry &entry = s >= 0 ? g.entries[s] : g.moved[-1 - s];
    if (to == from) {
        entry.x = p[0];
        entry.y = p[1];
        entry.z = p[2];
        return;
    }
    if (g.movedCount == g.movedCapacity) {
        buildGrid(cloth, size);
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
// outcome, with no branch to mispredict. With SSE2 the three coordinates are compared at once;
// the comparisons are the same IEEE ones either way.
#if defined(__SSE2__)
struct Filter {
    __m128 lo, hi;
    int32_t after;  // only nodes above this index are wanted
    // The same bounds and index, each repeated in four lanes, for four entries at once.
    __m128 loX, loY, loZ, hiX, hiY, hiZ;
    __m128i above;
};

inline Filter filterFor(const Box &b, int32_t after) {
    return {_mm_setr_ps(b.lo[0], b.lo[1], b.lo[2], 0.0f),
            _mm_setr_ps(b.hi[0], b.hi[1], b.hi[2], 0.0f),
            after,
            _mm_set1_ps(b.lo[0]),
            _mm_set1_ps(b.lo[1]),
            _mm_set1_ps(b.lo[2]),
            _mm_set1_ps(b.hi[0]),
            _mm_set1_ps(b.hi[1]),
            _mm_set1_ps(b.hi[2]),
            _mm_set1_epi32(after)};
}

// Appends the wanted ones of four entries, in the order they came; `out` has room for all four.
inline int32_t collectFour(const Filter &f, const RepulsionEntry *e, RepulsionEntry *out,
                           int32_t count) {
    const RepulsionEntries4 four = loadRepulsionEntries4(e);
    const __m128 x = four.x, y = four.y, z = four.z, node = four.node;
    const __m128 inX = _mm_and_ps(_mm_cmpge_ps(x, f.loX), _mm_cmple_ps(x, f.hiX));
    const __m128 inY = _mm_and_ps(_mm_cmpge_ps(y, f.loY), _mm_cmple_ps(y, f.hiY));
    const __m128 inZ = _mm_and_ps(_mm_cmpge_ps(z, f.loZ), _mm_cmple_ps(z, f.hiZ));
    const __m128 later = _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_castps_si128(node), f.above));
    const int mask = _mm_movemask_ps(_mm_and_ps(_mm_and_ps(inX, inY), _mm_and_ps(inZ, later)));
    // Each entry is written and kept by its bit, with no branch to mispredict.
    for (int lane = 0; lane < 4; ++lane) {
        out[count] = e[lane];
        count += (mask >> lane) & 1;
    }
    return count;
}

inline int32_t wanted(const Filter &f, const RepulsionEntry &e) {
    const __m128 p = _mm_loadu_ps(&e.x);
    const int inside = _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(p, f.lo), _mm_cmple_ps(p, f.hi)));
    return ((inside & 7) == 7) & (e.node > f.after);
}
#else
struct Filter {
    Box box;
    int32_t after;
};

inline Filter filterFor(const Box &b, int32_t after) {
    return {b, after};
}

inline int32_t wanted(const Filter &f, const RepulsionEntry &e) {
    const Box &b = f.box;
    return (e.x >= b.lo[0]) & (e.x <= b.hi[0]) & (e.y >= b.lo[1]) & (e.y <= b.hi[1]) &
           (e.z >= b.lo[2]) & (e.z <= b.hi[2]) & (e.node > f.after);
}
#endif

// Appends the wanted entries of buckets [first, first + count), the moved ones included, to
// `found` from `count` on. Returns the new count, or -1 when the buffer could overflow.
int32_t collect(const RepulsionGrid &g, const Filter &filter, uint32_t first, uint32_t buckets,
                int32_t count) {
    RepulsionEntry *out = g.found;
    const RepulsionEntry *e = g.entries + g.buckets[first].start;
    const RepulsionEntry *end = g.entries + g.buckets[first + buckets].start;
    if (end - e > g.candidateCapacity - count) return -1;
#if defined(__SSE2__)
    for (; end - e >= 4; e += 4) count = collectFour(filter, e, out, count);
#endif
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
int32_t collectBox(const RepulsionGrid &g, const Box &box, const CellSize &size, int32_t after) {
    const CellRange range = cellsOf(box, size);
    const uint32_t bucketCount = g.bucketMask + 1;
    // A range wider than the table would only walk buckets twice.
    const uint32_t width =
        std::min(static_cast<uint32_t>(range.hi.c[0] - range.lo.c[0]) + 1, bucketCount);
    const Filter filter = filterFor(box, after);
    int32_t count = 0;
    for (int32_t cz = range.lo.c[2]; cz <= range.hi.c[2] && count >= 0; ++cz) {
        for (int32_t cy = range.lo.c[1]; cy <= range.hi.c[1] && count >= 0; ++cy) {
            const uint32_t first = bucketOf(g, {{range.lo.c[0], cy, cz}});
            const uint32_t inTable = std::min(width, bucketCount - first);
            count = collect(g, filter, first, inTable, count);
            if (inTable < width && count >= 0)
                count = collect(g, filter, 0, width - inTable, count);
        }
    }
    return count;
}

// Rows whose buckets overlap hand in some nodes twice; sorted, the copies are neighbours.
int32_t sortCandidates(const RepulsionGrid &g, int32_t count) {
    int32_t *c = g.candidates;
    if (count <= 16) {
        for (int32_t k = 1; k < count; ++k) {
            const int32_t v = c[k];
            int32_t j = k;
            for (; j > 0 && c[j - 1] > v; --j) c[j] = c[j - 1];
            c[j] = v;
        }
    } else {
        std::sort(c, c + count);
    }
    return static_cast<int32_t>(std::unique(c, c + count) - c);
}

// Collects, in increasing order, every node above `after` inside `box` and outside a's grid
// window. Returns -1 when they might not fit the candidate buffer.
int32_t gather(const RepulsionGrid &g, const Box &box, const CellSize &size, int32_t after,
               const RepulsionGridCoord &at) {
    const int32_t count = collectBox(g, box, size, after);
    if (count < 0) return -1;
    int32_t kept = 0;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t node = g.found[k].node;
        g.candidates[kept] = node;
        kept += !insideWindow(at, g.grid[node]);
    }
    return sortCandidates(g, kept);
}

// The nodes near a run of consecutive nodes of one grid row, gathered once for all of them: every
// hashed node inside the union of their boxes that lies outside the window of at least one of
// them. Nodes other than the run's own do not move during the run's turns, and the run's own
// lie in each other's windows, so the list stays exact until the run is done.
struct BlockList {
    Box box;
    int32_t count;
};

bool gatherBlock(const RepulsionGrid &g, BlockList &block, const CellSize &size,
                 const RepulsionGridCoord &first, const RepulsionGridCoord &last) {
    const int32_t count = collectBox(g, block.box, size, -1);
    if (count < 0) return false;
    // Inside every window of the run: within four rows and within four columns of both ends.
    const RepulsionGridCoord lo{first.row - window, last.column - window};
    const RepulsionGridCoord hi{first.row + window, first.column + window};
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
        kept += !((c.row >= lo.row) & (c.row <= hi.row) & (c.column >= lo.column) &
                  (c.column <= hi.column));
    }
    // The lanes past the end fail the distance test.
    for (int32_t k = kept; k < kept + 3; ++k) g.blockX[k] = NAN;
    block.count = kept;
    return true;
}

// The candidates of node a at p from the run's list: every node above `after`, outside a's
// window, that passes the very distance test of repelFrom now. Unlike a box, the test holds
// only while p stays where it is.
#if defined(__SSE2__)
int32_t nearFromBlock(const RepulsionGrid &g, const BlockList &block, const float p[3], float r2,
                      int32_t after, const RepulsionGridCoord &at) {
    const __m128 px = _mm_set1_ps(p[0]), py = _mm_set1_ps(p[1]), pz = _mm_set1_ps(p[2]);
    const __m128 radius2 = _mm_set1_ps(r2);
    const __m128i above = _mm_set1_epi32(after);
    // Grid coordinates are small, so the bounds of the window cannot overflow.
    const __m128i rowLo = _mm_set1_epi32(at.row - window - 1);
    const __m128i rowHi = _mm_set1_epi32(at.row + window + 1);
    const __m128i columnLo = _mm_set1_epi32(at.column - window - 1);
    const __m128i columnHi = _mm_set1_epi32(at.column + window + 1);
    int32_t count = 0;
    for (int32_t k = 0; k < block.count; k += 4) {
        const __m128 d2 =
            repulsionDistance2x4(px, py, pz, _mm_loadu_ps(g.blockX + k), _mm_loadu_ps(g.blockY + k),
                                 _mm_loadu_ps(g.blockZ + k));
        const __m128i node = _mm_loadu_si128(reinterpret_cast<const __m128i *>(g.blockNode + k));
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i *>(g.blockRow + k));
        const __m128i column =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(g.blockColumn + k));
        const __m128i inside = _mm_and_si128(
            _mm_and_si128(_mm_cmpgt_epi32(row, rowLo), _mm_cmplt_epi32(row, rowHi)),
            _mm_and_si128(_mm_cmpgt_epi32(column, columnLo), _mm_cmplt_epi32(column, columnHi)));
        const __m128i later = _mm_andnot_si128(inside, _mm_cmpgt_epi32(node, above));
        int mask = _mm_movemask_ps(_mm_and_ps(_mm_cmplt_ps(d2, radius2), _mm_castsi128_ps(later)));
        while (mask != 0) {
            const int lane = __builtin_ctz(static_cast<unsigned>(mask));
            g.candidates[count++] = g.blockNode[k + lane];
            mask &= mask - 1;
        }
    }
    return sortCandidates(g, count);
}
#else
int32_t nearFromBlock(const RepulsionGrid &g, const BlockList &block, const float p[3], float r2,
                      int32_t after, const RepulsionGridCoord &at) {
    int32_t count = 0;
    for (int32_t k = 0; k < block.count; ++k) {
        const float dx = p[0] - g.blockX[k], dy = p[1] - g.blockY[k], dz = p[2] - g.blockZ[k];
        const RepulsionGridCoord c{g.blockRow[k], g.blockColumn[k]};
        g.candidates[count] = g.blockNode[k];
        count +=
            (dx * dx + dy * dy + dz * dz < r2) & (g.blockNode[k] > after) & !insideWindow(at, c);
    }
    return sortCandidates(g, count);
}
#endif

// The turn of node a. From the hash, the candidates are the nodes in the box around p that holds
// every node that can pass; as long as p's box after a push stays inside the gathered one, the
// rest of the list still holds them all, otherwise the nodes above the one just tested are
// gathered again around the new p. From the run's list, which holds every node of p's box, the
// candidates pass the distance test itself, so after every push those above the one just
// tested are found again. Tells whether a was pushed at all.
bool repelNode(ClothState &cloth, int32_t a, float p[3], RepulsionRadius radius, float margin,
               const CellSize &size, const BlockList *block) {
    const RepulsionGrid &g = cloth.scratch->repulsion;
    const RepulsionGridCoord at = g.grid[a];
    const ClothNode *nodes = cloth.current;
    Box gathered = boxAround(p, margin);
    bool near = block != nullptr && contains(block->box, gathered);
    int32_t count =
        near ? nearFromBlock(g, *block, p, radius.r2, -1, at) : gather(g, gathered, size, -1, at);
    int32_t k = 0;
    bool pushed = false;
    while (k < count) {
        const int32_t i = g.candidates[k++];
        if (!repelFrom(p, nodes[i], radius)) continue;
        pushed = true;
        const Box moved = boxAround(p, margin);
        if (!near && contains(gathered, moved)) continue;
        gathered = moved;
        near = block != nullptr && contains(block->box, gathered);
        count =
            near ? nearFromBlock(g, *block, p, radius.r2, i, at) : gather(g, gathered, size, i, at);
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

CellSize cellsFor(float margin) {
    const float inverse = 1.0f / (margin * cellWidth);
    return {{inverse, inverse, inverse}};
}

inline bool takesTurn(const ClothNode &node) {
    const float p[3] = {node.x, node.y, node.z};
    // Nothing is ever within the radius of a node with a non-finite coordinate.
    return node.w != 0.0f && isFinite(p);
}

}  // namespace

void repelSweepGrid(ClothState &cloth) {
    const int32_t n = cloth.nodeCount;
    const RepulsionRadius radius = repulsionRadius(cloth);
    ClothNode *nodes = cloth.current;
    if (cloth.scratch == nullptr || !ensureScratch(cloth.scratch->repulsion, n)) {
        repelSweep(cloth);
        return;
    }
    const RepulsionGrid &g = cloth.scratch->repulsion;
    const float margin = radius.r * gatherSlack;
    const CellSize size = cellsFor(margin);
    buildGrid(cloth, size);
    for (int32_t first = 0; first < n;) {
        const int32_t rowEnd = (first / cloth.columns + 1) * cloth.columns;
        const int32_t end = std::min(std::min(first + runLength, rowEnd), n);
        BlockList block;
        int32_t active = 0;
        for (int32_t b = first; b < end; ++b) {
            if (!takesTurn(nodes[b])) continue;
            const float p[3] = {nodes[b].x, nodes[b].y, nodes[b].z};
            // The very boxes the turns start from, so that each lies inside the union.
            const Box box = boxAround(p, margin);
            if (active++ == 0) {
                block.box = box;
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                block.box.lo[k] = std::min(block.box.lo[k], box.lo[k]);
                block.box.hi[k] = std::max(block.box.hi[k], box.hi[k]);
            }
        }
        const bool shared =
            active > 1 && gatherBlock(g, block, size, g.grid[first], g.grid[end - 1]);
        for (int32_t a = first; a < end; ++a) {
            if (!takesTurn(nodes[a])) continue;
            const float start[3] = {nodes[a].x, nodes[a].y, nodes[a].z};
            float p[3] = {start[0], start[1], start[2]};
            // A node no push reached stays where the hash holds it.
            if (!repelNode(cloth, a, p, radius, margin, size, shared ? &block : nullptr)) continue;
            const uint32_t from = bucketOf(g, cellAt(start, size));
            nodes[a].x = p[0];
            nodes[a].y = p[1];
            nodes[a].z = p[2];
            // A finite node stays finite: one push moves it by at most the radius.
            rehash(cloth, a, p, from, bucketOf(g, cellAt(p, size)), size);
        }
        first = end;
    }
}

float hashRepulsionNodes(const ClothState &cloth, float radius, float cellWidthInRadii) {
    if (cloth.scratch == nullptr || !ensureScratch(cloth.scratch->repulsion, cloth.nodeCount))
        return 0.0f;
    const float inverse = 1.0f / (radius * cellWidthInRadii);
    buildGrid(cloth, {{inverse, inverse, inverse}});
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
