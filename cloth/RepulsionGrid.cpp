#include "cloth/RepulsionGrid.h"

#include <math.h>

#include <algorithm>

#include "PageAlloc.h"
#include "cloth/Cloth.h"

RepulsionGrid repulsionGrid = [] {
    RepulsionGrid grid{};
    grid.candidateLimit = 4096;
    return grid;
}();

namespace {

// Cell coordinates are clamped to +-2^22. Below that bound a float coordinate times the inverse
// cell size is exact to half a cell, so a query spans at most four cells per axis; beyond it every
// node lands in a boundary cell. Clamping keeps the cell of a coordinate monotonic in it, so the
// gather still finds every node that can pass the distance test, only less selectively.
constexpr float cellLimit = 4194304.0f;

// The gather box reaches this much further than the radius: a pair that passes the float test
// d2 < R2 can be up to a few units in the last place farther apart than R on one axis.
constexpr float gatherSlack = 1.0009765625f;

// Cells slightly wider than the gather box, so that a box spans three cells per axis, not four.
constexpr float cellSlack = 1.0078125f;

constexpr int32_t window = 4;

struct Cell {
    int32_t c[3];
};

struct CellRange {
    Cell lo, hi;
};

struct RepulsionRadius {
    float r, r2;
};

struct CellSize {
    float inverse[3];  // per axis
};

RepulsionRadius repulsionRadius() {
    const float sx = cloth.clothExtent / static_cast<float>(cloth.columns - 1);
    const float sy = cloth.clothExtent / static_cast<float>(cloth.rows - 1);
    const float r = 1.5f * (sy > sx ? sy : sx);
    return {r, r * r};
}

inline bool isFinite(const float p[3]) {
    return isfinite(p[0]) && isfinite(p[1]) && isfinite(p[2]);
}

inline int32_t cellOf(float x, float inverseCell) {
    float f = x * inverseCell;
    if (!(f >= -cellLimit)) f = -cellLimit;
    if (f > cellLimit) f = cellLimit;
    const int32_t t = static_cast<int32_t>(f);
    return static_cast<float>(t) > f ? t - 1 : t;
}

inline Cell cellAt(const float p[3], const CellSize &size) {
    return {{cellOf(p[0], size.inverse[0]), cellOf(p[1], size.inverse[1]),
             cellOf(p[2], size.inverse[2])}};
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
        range.lo.c[k] = cellOf(box.lo[k], size.inverse[k]);
        range.hi.c[k] = cellOf(box.hi[k], size.inverse[k]);
    }
    return range;
}

// The bucket of a cell's row along x; the cells of the row take the buckets after it.
inline uint32_t rowBucket(int32_t cy, int32_t cz) {
    return static_cast<uint32_t>(cy) * 19349663u ^ static_cast<uint32_t>(cz) * 83492791u;
}

inline uint32_t bucketOf(const Cell &cell) {
    return (rowBucket(cell.c[1], cell.c[2]) + static_cast<uint32_t>(cell.c[0])) &
           repulsionGrid.bucketMask;
}

inline bool insideWindow(const RepulsionGridCoord &a, const RepulsionGridCoord &i) {
    return i.column >= a.column - window && i.column <= a.column + window &&
           i.row >= a.row - window && i.row <= a.row + window;
}

// One test of the all-pairs loop: pushes p away from q when q is closer than the radius, and tells
// whether q was that close. The operations and their order are those of repelNeighbours, so that
// every float agrees with it.
inline bool repelFrom(float p[3], const ClothNode &q, RepulsionRadius radius) {
    float dx = p[0] - q.x;
    float dy = p[1] - q.y;
    float dz = p[2] - q.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (!(d2 < radius.r2)) return false;
    const float dist = static_cast<float>(sqrt(static_cast<double>(d2)));
    const float push = radius.r - dist;
    if (dist > 0.0001f) {
        dx = dx / dist;
        dy = dy / dist;
        dz = dz / dist;
    }
    p[0] = p[0] + push * dx;
    p[1] = p[1] + push * dy;
    p[2] = p[2] + push * dz;
    return true;
}

// The all-pairs loop for node a from index `first` on, for the rare node whose neighbourhood
// holds more candidates than the buffer after a push.
void scanFrom(int32_t first, const RepulsionGridCoord &ga, float p[3], RepulsionRadius radius) {
    const ClothNode *nodes = cloth.current;
    for (int32_t i = first; i < cloth.nodeCount; ++i) {
        if (insideWindow(ga, repulsionGrid.grid[i])) continue;
        repelFrom(p, nodes[i], radius);
    }
}

bool ensureScratch(int32_t nodeCount) {
    RepulsionGrid &g = repulsionGrid;
    if (g.pages != nullptr && nodeCount <= g.nodeCapacity) return true;
    releaseRepulsionGrid();
    uint32_t bucketCount = 1024;
    // Rows of cells take runs of buckets, and runs of rows that overlap read each other's nodes:
    // twice as many buckets as nodes keeps that rare.
    while (bucketCount < 2 * static_cast<uint32_t>(nodeCount)) bucketCount *= 2;
    const int32_t candidateCapacity = std::max<int32_t>(1, std::min(g.candidateLimit, nodeCount));
    const int32_t movedCapacity = nodeCount / 8 + 64;
    const size_t n = static_cast<size_t>(nodeCount);
    const size_t moved = static_cast<size_t>(movedCapacity);
    const size_t bytes = (n + moved) * sizeof(RepulsionEntry) + n * sizeof(RepulsionGridCoord) +
                         (bucketCount + 1) * sizeof(RepulsionBucket) +
                         (n + moved + static_cast<size_t>(candidateCapacity)) * sizeof(int32_t);
    char *pages = static_cast<char *>(pageAlloc(bytes));
    if (pages == nullptr) return false;
    g.pages = pages;
    g.bytes = bytes;
    g.nodeCapacity = nodeCount;
    g.candidateCapacity = candidateCapacity;
    g.movedCapacity = movedCapacity;
    g.bucketMask = bucketCount - 1;
    // Sixteen-byte records first, so that every array stays aligned to its element.
    g.entries = reinterpret_cast<RepulsionEntry *>(pages);
    g.moved = g.entries + n;
    g.grid = reinterpret_cast<RepulsionGridCoord *>(g.moved + moved);
    g.buckets = reinterpret_cast<RepulsionBucket *>(g.grid + n);
    g.slot = reinterpret_cast<int32_t *>(g.buckets + bucketCount + 1);
    g.movedNext = g.slot + n;
    g.candidates = g.movedNext + moved;
    return true;
}

// Hashes every node with finite coordinates by its cell, each bucket's nodes in a row in
// increasing index order. A node with an infinite or NaN coordinate can never pass the distance
// test (its d2 is infinite or NaN), so leaving it out of the hash changes no result.
void buildGrid(const CellSize &size) {
    RepulsionGrid &g = repulsionGrid;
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
        const uint32_t b = bucketOf(cellAt(p, size));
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
void rehash(int32_t a, const float p[3], uint32_t from, uint32_t to, const CellSize &size) {
    RepulsionGrid &g = repulsionGrid;
    const int32_t s = g.slot[a];
    RepulsionEntry &entry = s >= 0 ? g.entries[s] : g.moved[-1 - s];
    if (to == from) {
        entry.x = p[0];
        entry.y = p[1];
        entry.z = p[2];
        return;
    }
    if (g.movedCount == g.movedCapacity) {
        buildGrid(size);
        return;
    }
    entry.x = NAN;
    const int32_t k = g.movedCount++;
    g.moved[k] = {p[0], p[1], p[2], a};
    g.movedNext[k] = g.buckets[to].movedHead;
    g.buckets[to].movedHead = k;
    g.slot[a] = -1 - k;
}

// One gather's filter, held in locals while it reads the entries.
struct Gather {
    Box box;
    RepulsionGridCoord at;  // node a's grid coordinates
    int32_t after;          // only nodes above this index are wanted
    int32_t count;          // -1 once the candidate buffer has overflowed
};

inline bool wanted(const Gather &gather, const RepulsionEntry &e) {
    const Box &b = gather.box;
    return (e.x >= b.lo[0]) && (e.x <= b.hi[0]) && (e.y >= b.lo[1]) && (e.y <= b.hi[1]) &&
           (e.z >= b.lo[2]) && (e.z <= b.hi[2]) && (e.node > gather.after);
}

inline void take(Gather &gather, int32_t node) {
    RepulsionGrid &g = repulsionGrid;
    if (insideWindow(gather.at, g.grid[node])) return;
    if (gather.count == g.candidateCapacity) {
        gather.count = -1;
        return;
    }
    g.candidates[gather.count++] = node;
}

// Every node of buckets [first, first + count), the moved ones included.
void considerBuckets(Gather &found, uint32_t first, uint32_t count) {
    const RepulsionGrid &g = repulsionGrid;
    Gather local = found;
    const RepulsionEntry *e = g.entries + g.buckets[first].start;
    const RepulsionEntry *end = g.entries + g.buckets[first + count].start;
    for (; e < end && local.count >= 0; ++e) {
        if (wanted(local, *e)) take(local, e->node);
    }
    if (g.movedCount != 0) {
        for (uint32_t b = first; b < first + count; ++b) {
            for (int32_t k = g.buckets[b].movedHead; k >= 0 && local.count >= 0; k = g.movedNext[k])
                if (wanted(local, g.moved[k])) take(local, g.moved[k].node);
        }
    }
    found.count = local.count;
}

// Collects, in increasing order, every node above `after` inside `box` and outside a's grid
// window. Returns -1 when they do not fit the candidate buffer.
int32_t gather(const Box &box, const CellSize &size, int32_t after, const RepulsionGridCoord &at) {
    RepulsionGrid &g = repulsionGrid;
    const CellRange range = cellsOf(box, size);
    const uint32_t bucketCount = g.bucketMask + 1;
    // A range wider than the table would only walk buckets twice.
    const uint32_t width =
        std::min(static_cast<uint32_t>(range.hi.c[0] - range.lo.c[0]) + 1, bucketCount);
    Gather found{box, at, after, 0};
    for (int32_t cz = range.lo.c[2]; cz <= range.hi.c[2]; ++cz) {
        for (int32_t cy = range.lo.c[1]; cy <= range.hi.c[1]; ++cy) {
            const uint32_t first = bucketOf({{range.lo.c[0], cy, cz}});
            const uint32_t inTable = std::min(width, bucketCount - first);
            considerBuckets(found, first, inTable);
            if (inTable < width) considerBuckets(found, 0, width - inTable);
            if (found.count < 0) return -1;
        }
    }
    // Rows whose buckets overlap hand in some nodes twice; sorted, the copies are neighbours.
    int32_t *c = g.candidates;
    if (found.count <= 16) {
        for (int32_t k = 1; k < found.count; ++k) {
            const int32_t v = c[k];
            int32_t j = k;
            for (; j > 0 && c[j - 1] > v; --j) c[j] = c[j - 1];
            c[j] = v;
        }
    } else {
        std::sort(c, c + found.count);
    }
    return static_cast<int32_t>(std::unique(c, c + found.count) - c);
}

// The turn of node a. The candidates were gathered from the box around p that holds every node
// that can pass; as long as p's box after a push stays inside the gathered one, the rest of the
// list still holds them all, otherwise the nodes above the one just tested are gathered again
// around the new p.
void repelNode(int32_t a, float p[3], RepulsionRadius radius, float margin, const CellSize &size) {
    RepulsionGrid &g = repulsionGrid;
    const RepulsionGridCoord at = g.grid[a];
    const ClothNode *nodes = cloth.current;
    Box gathered = boxAround(p, margin);
    int32_t count = gather(gathered, size, -1, at);
    int32_t k = 0;
    while (k < count) {
        const int32_t i = g.candidates[k++];
        if (!repelFrom(p, nodes[i], radius)) continue;
        const Box moved = boxAround(p, margin);
        if (contains(gathered, moved)) continue;
        gathered = moved;
        count = gather(gathered, size, i, at);
        k = 0;
        if (count < 0) {
            scanFrom(i + 1, at, p, radius);
            return;
        }
    }
    if (count < 0) {
        // Nothing has moved a yet, so its whole turn can be the all-pairs one.
        repelNeighbours(a);
        p[0] = cloth.current[a].x;
        p[1] = cloth.current[a].y;
        p[2] = cloth.current[a].z;
    }
}

}  // namespace

void repelSweepGrid() {
    const int32_t n = cloth.nodeCount;
    const RepulsionRadius radius = repulsionRadius();
    ClothNode *nodes = cloth.current;
    if (!ensureScratch(n)) {
        repelSweep();
        return;
    }
    const float margin = radius.r * gatherSlack;
    const float inverse = 1.0f / (margin * cellSlack);
    const CellSize size{{inverse, inverse, inverse}};
    buildGrid(size);
    for (int32_t a = 0; a < n; ++a) {
        if (nodes[a].w == 0.0f) continue;
        float p[3] = {nodes[a].x, nodes[a].y, nodes[a].z};
        // Nothing is ever within the radius of a node with a non-finite coordinate.
        if (!isFinite(p)) continue;
        const uint32_t from = bucketOf(cellAt(p, size));
        repelNode(a, p, radius, margin, size);
        nodes[a].x = p[0];
        nodes[a].y = p[1];
        nodes[a].z = p[2];
        // A finite node stays finite: one push moves it by at most the radius.
        rehash(a, p, from, bucketOf(cellAt(p, size)), size);
    }
}

void releaseRepulsionGrid() {
    RepulsionGrid &g = repulsionGrid;
    pageRelease(g.pages);
    const int32_t limit = g.candidateLimit;
    g = RepulsionGrid{};
    g.candidateLimit = limit;
}
