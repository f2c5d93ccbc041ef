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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cloth/RepulsionList.h"
#include "cloth/StepThreads.h"

namespace {

// Cells one and a half build margins wide: a box around a run of nodes spans two to four per
// axis, and a few fuller rows of cells cost less to read than many emptier ones.
constexpr float cellWidthInMargins = 1.5f;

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

// Whether a packed coordinate lies in the box of grid coordinates [corner, corner + span]; the
// halves of `span` are not negative.
inline bool packedInside(int32_t key, int32_t corner, int32_t span) {
    const int32_t dr = (key >> 16) - (corner >> 16);
    const int32_t dc = static_cast<int16_t>(key & 0xffff) - static_cast<int16_t>(corner & 0xffff);
    return (dr >= 0) & (dr <= (span >> 16)) & (dc >= 0) & (dc <= (span & 0xffff));
}

#if defined(__SSE2__)
// The same test for four keys: all ones in the lanes inside. Differences are taken per half, so
// that one half cannot borrow from the other.
inline __m128i packedInside4(__m128i keys, __m128i negatedCorner, __m128i span) {
    const __m128i shifted = _mm_add_epi16(keys, negatedCorner);
    const __m128i halves = _mm_cmpeq_epi16(_mm_subs_epu16(shifted, span), _mm_setzero_si128());
    return _mm_cmpeq_epi32(halves, _mm_set1_epi32(-1));
}
#endif

// One node's tests: the float test d2 < rb^2, outside its window, above it.
struct Probe {
    float p[3];
    float rb2;
    int32_t corner, span;  // the window, for packedInside
    int32_t after;
#if defined(__SSE2__)
    __m128 x, y, z, limit;
    __m128i negatedCorner, spans, above;
#endif
};

Probe probeAt(const Build &b, int32_t a) {
    const ClothNode &node = b.nodes[a];
    const RepulsionGridCoord at = gridOf(b).grid[a];
    Probe q;
    q.p[0] = node.x, q.p[1] = node.y, q.p[2] = node.z;
    q.rb2 = b.rb2;
    q.corner = packedCoord({at.row - repulsionWindow, at.column - repulsionWindow});
    q.span = packedCoord({2 * repulsionWindow, 2 * repulsionWindow});
    q.after = a;
#if defined(__SSE2__)
    q.x = _mm_set1_ps(node.x), q.y = _mm_set1_ps(node.y), q.z = _mm_set1_ps(node.z);
    q.limit = _mm_set1_ps(b.rb2);
    q.negatedCorner = _mm_sub_epi16(_mm_setzero_si128(), _mm_set1_epi32(q.corner));
    q.spans = _mm_set1_epi32(q.span);
    q.above = _mm_set1_epi32(a);
#endif
    return q;
}

// Appends the nodes of entries [from, to) that pass the probe's tests. False when more than
// `room` would be written. The entries are read four at a time, up to three past `to`: the
// scratch holds more records after both the entries and their keys, and the lanes past `to` are
// dropped.
bool scanEntries(const RepulsionGrid &g, const Probe &q, const int32_t *keys, int32_t from,
                 int32_t to, int32_t *out, int32_t &count, int32_t room) {
    const RepulsionEntry *entries = g.entries;
#if defined(__SSE2__)
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    for (int32_t k = from; k < to; k += 4) {
        const RepulsionEntry *e = entries + k;
        const RepulsionEntries4 f = loadRepulsionEntries4(e);
        const __m128 d2 = repulsionDistance2x4(q.x, q.y, q.z, f.x, f.y, f.z);
        const __m128i inside = packedInside4(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(keys + k)), q.negatedCorner, q.spans);
        const __m128i wanted = _mm_and_si128(
            _mm_cmplt_epi32(lanes, _mm_set1_epi32(to - k)),
            _mm_andnot_si128(inside, _mm_cmpgt_epi32(_mm_castps_si128(f.node), q.above)));
        int mask = _mm_movemask_ps(_mm_and_ps(_mm_castsi128_ps(wanted), _mm_cmplt_ps(d2, q.limit)));
        for (; mask != 0; mask &= mask - 1) {
            if (count == room) return false;
            out[count++] = e[__builtin_ctz(static_cast<unsigned>(mask))].node;
        }
    }
#else
    for (int32_t k = from; k < to; ++k) {
        const RepulsionEntry &e = entries[k];
        const float dx = q.p[0] - e.x, dy = q.p[1] - e.y, dz = q.p[2] - e.z;
        if (!(dx * dx + dy * dy + dz * dz < q.rb2) || e.node <= q.after ||
            packedInside(keys[k], q.corner, q.span))
            continue;
        if (count == room) return false;
        out[count++] = e.node;
    }
#endif
    return true;
}

// Rows of cells whose buckets overlap hand in some nodes twice; sorted, the copies are
// neighbours. The lists are short, so insertion is the fastest sort.
int32_t sortUnique(int32_t *list, int32_t count) {
    for (int32_t k = 1; k < count; ++k) {
        const int32_t v = list[k];
        int32_t j = k;
        for (; j > 0 && list[j - 1] > v; --j) list[j] = list[j - 1];
        list[j] = v;
    }
    return static_cast<int32_t>(std::unique(list, list + count) - list);
}

// The cells of the boxes p +- margin around each of `count` points, per axis. Rounding a box's
// bounds is monotonic, so a node within the margin of a point on each axis cannot fall outside.
struct CellBox {
    int32_t lo[3], hi[3];
};

struct Bounds {
    float lo[3], hi[3];
};

Bounds boundsAround(const ClothNode *points, int32_t count, float margin) {
    Bounds box;
    for (int axis = 0; axis < 3; ++axis) {
        float lo = (&points[0].x)[axis], hi = lo;
        for (int32_t k = 1; k < count; ++k) {
            lo = std::min(lo, (&points[k].x)[axis]);
            hi = std::max(hi, (&points[k].x)[axis]);
        }
        box.lo[axis] = lo - margin;
        box.hi[axis] = hi + margin;
    }
    return box;
}

CellBox cellsOf(const Bounds &box, float inverseCell) {
    CellBox cells;
    for (int axis = 0; axis < 3; ++axis) {
        cells.lo[axis] = repulsionCellOf(box.lo[axis], inverseCell);
        cells.hi[axis] = repulsionCellOf(box.hi[axis], inverseCell);
    }
    return cells;
}

// Calls read(from, to) for the entries of every row of cells of the box, a row that wraps past
// the last bucket in two parts. False as soon as a read is.
template <typename Read>
bool readCells(const RepulsionGrid &g, const CellBox &box, Read read) {
    const uint32_t bucketCount = g.bucketMask + 1;
    // A row wider than the table would only read buckets twice.
    const uint32_t width = std::min(static_cast<uint32_t>(box.hi[0] - box.lo[0]) + 1, bucketCount);
    for (int32_t cz = box.lo[2]; cz <= box.hi[2]; ++cz) {
        for (int32_t cy = box.lo[1]; cy <= box.hi[1]; ++cy) {
            const uint32_t start = repulsionBucketOf(g, box.lo[0], cy, cz);
            const uint32_t inTable = std::min(width, bucketCount - start);
            if (!read(g.buckets[start].start, g.buckets[start + inTable].start)) return false;
            if (inTable < width && !read(0, g.buckets[width - inTable].start)) return false;
        }
    }
    return true;
}

// Writes node a's upper list to `out`: in increasing order, every node above a, outside its
// window, that the float test d2 < rb^2 against a passes. Returns its length, or -1 when it needs
// more than `room` entries on the way.
int32_t listNode(const Build &b, int32_t a, int32_t *out, int32_t room) {
    const Probe q = probeAt(b, a);
    int32_t count = 0;
    const CellBox cells = cellsOf(boundsAround(b.nodes + a, 1, b.margin), b.inverseCell);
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

// Nodes of one grid row that share a block: five consecutive ones lie within four columns of
// each other, so a node inside all their windows is inside each one's.
constexpr int32_t runLength = 5;

// Cells per axis past which a run's nodes read the hash each on its own. A run of a cloth near
// its rest shape spans two to four.
constexpr int32_t maxRunCells = 8;

inline void append(RunBlock &block, const RepulsionEntry &e, int32_t key) {
    const int32_t c = block.count++;
    block.x[c] = e.x, block.y[c] = e.y, block.z[c] = e.z;
    block.node[c] = e.node;
    block.key[c] = key;
}

// Reads the block of the run [first, end) from the hash. False when it does not fit.
bool gatherRun(const Build &b, int32_t first, int32_t end, RunBlock &block) {
    const RepulsionGrid &g = gridOf(b);
    const Bounds box = boundsAround(b.nodes + first, end - first, b.margin);
    // Inside every window of the run: within four rows of the run's and within four columns of
    // both its ends.
    const RepulsionGridCoord at = g.grid[first];
    const int32_t lastColumn = g.grid[end - 1].column;
    const int32_t corner = packedCoord({at.row - repulsionWindow, lastColumn - repulsionWindow});
    const int32_t span =
        packedCoord({2 * repulsionWindow, 2 * repulsionWindow - (lastColumn - at.column)});
    const RepulsionEntry *entries = g.entries;
    block.count = 0;
    // Nodes of a run far apart, as in a cloth that blows up, would take a box of countless cells.
    const CellBox cells = cellsOf(box, b.inverseCell);
    for (int axis = 0; axis < 3; ++axis) {
        if (cells.hi[axis] - cells.lo[axis] > maxRunCells) return false;
    }
    const bool fits = readCells(g, cells, [&](int32_t from, int32_t to) {
#if defined(__SSE2__)
        const __m128 loX = _mm_set1_ps(box.lo[0]), loY = _mm_set1_ps(box.lo[1]);
        const __m128 loZ = _mm_set1_ps(box.lo[2]), hiX = _mm_set1_ps(box.hi[0]);
        const __m128 hiY = _mm_set1_ps(box.hi[1]), hiZ = _mm_set1_ps(box.hi[2]);
        const __m128i negatedCorner = _mm_sub_epi16(_mm_setzero_si128(), _mm_set1_epi32(corner));
        const __m128i spans = _mm_set1_epi32(span), above = _mm_set1_epi32(first);
        const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
        for (int32_t k = from; k < to; k += 4) {
            const RepulsionEntry *e = entries + k;
            const RepulsionEntries4 f = loadRepulsionEntries4(e);
            const __m128 x = f.x, y = f.y, z = f.z, node = f.node;
            const __m128 inX = _mm_and_ps(_mm_cmpge_ps(x, loX), _mm_cmple_ps(x, hiX));
            const __m128 inY = _mm_and_ps(_mm_cmpge_ps(y, loY), _mm_cmple_ps(y, hiY));
            const __m128 inZ = _mm_and_ps(_mm_cmpge_ps(z, loZ), _mm_cmple_ps(z, hiZ));
            const __m128i keys = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b.keys + k));
            const __m128i wanted =
                _mm_and_si128(_mm_andnot_si128(packedInside4(keys, negatedCorner, spans),
                                               _mm_cmpgt_epi32(_mm_castps_si128(node), above)),
                              _mm_cmplt_epi32(lanes, _mm_set1_epi32(to - k)));
            int mask = _mm_movemask_ps(
                _mm_and_ps(_mm_and_ps(inX, inY), _mm_and_ps(inZ, _mm_castsi128_ps(wanted))));
            for (; mask != 0; mask &= mask - 1) {
                if (block.count == RunBlock::capacity) return false;
                const int lane = __builtin_ctz(static_cast<unsigned>(mask));
                append(block, e[lane], b.keys[k + lane]);
            }
        }
#else
        for (int32_t k = from; k < to; ++k) {
            const RepulsionEntry &e = entries[k];
            if (e.node <= first || packedInside(b.keys[k], corner, span) ||
                !(e.x >= box.lo[0] && e.x <= box.hi[0] && e.y >= box.lo[1] &&
                  e.y <= box.hi[1] && e.z >= box.lo[2] && e.z <= box.hi[2]))
                continue;
            if (block.count == RunBlock::capacity) return false;
            append(block, e, b.keys[k]);
        }
#endif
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
#if defined(__SSE2__)
    for (int32_t k = 0; k < block.count; k += 4) {
        const __m128 d2 =
            repulsionDistance2x4(q.x, q.y, q.z, _mm_loadu_ps(block.x + k),
                                 _mm_loadu_ps(block.y + k), _mm_loadu_ps(block.z + k));
        const __m128i keys = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block.key + k));
        const __m128i node = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block.node + k));
        const __m128i wanted = _mm_andnot_si128(packedInside4(keys, q.negatedCorner, q.spans),
                                                _mm_cmpgt_epi32(node, q.above));
        for (int mask =
                 _mm_movemask_ps(_mm_and_ps(_mm_castsi128_ps(wanted), _mm_cmplt_ps(d2, q.limit)));
             mask != 0; mask &= mask - 1) {
            if (count == room) return -1;
            out[count++] = block.node[k + __builtin_ctz(static_cast<unsigned>(mask))];
        }
    }
#else
    for (int32_t k = 0; k < block.count; ++k) {
        const float dx = q.p[0] - block.x[k], dy = q.p[1] - block.y[k], dz = q.p[2] - block.z[k];
        if (!(dx * dx + dy * dy + dz * dz < q.rb2) || block.node[k] <= a ||
            packedInside(block.key[k], q.corner, q.span))
            continue;
        if (count == room) return -1;
        out[count++] = block.node[k];
    }
#endif
    return sortUnique(out, count);
}

// Lists nodes [from, to) into `listNear` from `at` on, up to `shareEnd`; listFirst holds where
// each list starts. Returns the node it stopped at (`to` when all fit) and leaves in `at` the end
// of what it wrote.
int32_t listRange(const Build &b, int32_t from, int32_t to, int32_t &at, int32_t shareEnd) {
    const RepulsionGrid &g = gridOf(b);
    const int32_t columns = b.cloth->columns;
    RunBlock block;
    for (int32_t first = from; first < to;) {
        const int32_t rowEnd = (first / columns + 1) * columns;
        const int32_t end = std::min(std::min(first + runLength, rowEnd), to);
        // A crowded neighbourhood overflows the block; its nodes read the hash each on its own.
        const bool shared = gatherRun(b, first, end, block);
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

// Writes the packed grid coordinates of every entry of the hash into the slots, which only the
// hashed sweep needs and which its next hash writes again. Null when they do not fit.
const int32_t *packEntryCoords(const ClothState &cloth) {
    const RepulsionGrid &g = cloth.scratch->repulsion;
    const int32_t columns = cloth.twoSheets ? 2 * cloth.columns : cloth.columns;
    if (columns >= packedLimit || cloth.nodeCount / cloth.columns >= packedLimit) return nullptr;
    const int32_t entries = g.buckets[g.bucketMask + 1].start;
    for (int32_t e = 0; e < entries; ++e) g.slot[e] = packedCoord(g.grid[g.entries[e].node]);
    return g.slot;
}

int32_t taskCount(int32_t nodeCount) {
    const int32_t byNodes = std::max<int32_t>(1, nodeCount / nodesPerTaskAtLeast);
    return std::min(std::min(stepThreadCount(), byNodes), repulsionListBuildTasks);
}

}  // namespace

bool buildRepulsionList(ClothState &cloth, RepulsionRadius radius, float buildRadius) {
    if (cloth.scratch == nullptr) return false;
    RepulsionList &l = cloth.scratch->nearPairs;
    l.valid = false;
    const int32_t n = cloth.nodeCount;
    const ClothNode *nodes = cloth.current;
    for (int32_t k = 0; k < n; ++k) {
        if (!isfinite(nodes[k].x) || !isfinite(nodes[k].y) || !isfinite(nodes[k].z)) return false;
    }
    const float margin = buildRadius * repulsionGatherSlack;
    Build &b = cloth.scratch->listBuild;
    b.cloth = &cloth;
    b.inverseCell = hashRepulsionNodes(cloth, margin, cellWidthInMargins);
    if (b.inverseCell == 0.0f) return false;
    const RepulsionGrid &g = cloth.scratch->repulsion;
    b.keys = packEntryCoords(cloth);
    if (b.keys == nullptr) return false;
    b.nodes = nodes;
    b.margin = margin;
    b.rb2 = buildRadius * buildRadius;
    b.nodeCount = n;
    b.tasks = taskCount(n);
    // The upper lists take at most half the list, so that their spread fits; the shares divide
    // that half in proportion to the nodes.
    const int32_t room = (g.pairCapacity - repulsionListPadding) / 2;
    for (int32_t t = 0; t <= b.tasks; ++t) {
        b.first[t] = static_cast<int32_t>(static_cast<int64_t>(n) * t / b.tasks);
        b.share[t] = static_cast<int32_t>(static_cast<int64_t>(room) * t / b.tasks);
    }
    runStepTasks(b.tasks, listTask, &b);
    const int32_t upper = joinShares(b, room);
    if (upper < 0) return false;
    // The keys are read; the slots now count each node's listings by the nodes below it.
    int32_t *low = g.slot;
    memset(low, 0, static_cast<size_t>(n) * sizeof(int32_t));
    for (int32_t k = 0; k < upper; ++k) ++low[g.listNear[k]];
    spreadPairs(cloth, upper, low);
    for (int32_t k = 2 * upper; k < 2 * upper + repulsionListPadding; ++k) g.listNear[k] = 0;
    runStepTasks(b.tasks, nearestTask, &b);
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
