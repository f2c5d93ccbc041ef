#include "cloth/RepulsionGrid.h"

#include <math.h>

#include <algorithm>

#include "PageAlloc.h"
#include "cloth/Cloth.h"

RepulsionGrid repulsionGrid = {nullptr, 0,       0,       0,       0,       0,
                               nullptr, nullptr, nullptr, nullptr, nullptr, 4096};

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

inline Cell cellAt(const float p[3], float inverseCell) {
    return {{cellOf(p[0], inverseCell), cellOf(p[1], inverseCell), cellOf(p[2], inverseCell)}};
}

inline CellRange rangeAround(const float p[3], float margin, float inverseCell) {
    CellRange range;
    for (int k = 0; k < 3; ++k) {
        range.lo.c[k] = cellOf(p[k] - margin, inverseCell);
        range.hi.c[k] = cellOf(p[k] + margin, inverseCell);
    }
    return range;
}

inline bool contains(const CellRange &outer, const CellRange &inner) {
    for (int k = 0; k < 3; ++k) {
        if (inner.lo.c[k] < outer.lo.c[k] || inner.hi.c[k] > outer.hi.c[k]) return false;
    }
    return true;
}

inline uint32_t bucketOf(const Cell &cell) {
    const uint32_t h = static_cast<uint32_t>(cell.c[0]) * 73856093u ^
                       static_cast<uint32_t>(cell.c[1]) * 19349663u ^
                       static_cast<uint32_t>(cell.c[2]) * 83492791u;
    return h & repulsionGrid.bucketMask;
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
    while (bucketCount < static_cast<uint32_t>(nodeCount)) bucketCount *= 2;
    const int32_t candidateCapacity = std::max<int32_t>(1, std::min(g.candidateLimit, nodeCount));
    const size_t n = static_cast<size_t>(nodeCount);
    const size_t bytes = bucketCount * sizeof(RepulsionBucket) + n * sizeof(RepulsionGridCoord) +
                         (3 * n + static_cast<size_t>(candidateCapacity)) * sizeof(int32_t);
    char *pages = static_cast<char *>(pageAlloc(bytes));
    if (pages == nullptr) return false;
    g.pages = pages;
    g.bytes = bytes;
    g.nodeCapacity = nodeCount;
    g.candidateCapacity = candidateCapacity;
    g.bucketMask = bucketCount - 1;
    g.buckets = reinterpret_cast<RepulsionBucket *>(pages);
    pages += bucketCount * sizeof(RepulsionBucket);
    g.grid = reinterpret_cast<RepulsionGridCoord *>(pages);
    pages += n * sizeof(RepulsionGridCoord);
    g.next = reinterpret_cast<int32_t *>(pages);
    g.prev = g.next + n;
    g.candidates = g.prev + n;
    return true;
}

void link(int32_t k, uint32_t bucket) {
    RepulsionGrid &g = repulsionGrid;
    const int32_t head = g.buckets[bucket].head;
    g.next[k] = head;
    g.prev[k] = -1;
    if (head >= 0) g.prev[head] = k;
    g.buckets[bucket].head = k;
}

void unlink(int32_t k, uint32_t bucket) {
    RepulsionGrid &g = repulsionGrid;
    const int32_t before = g.prev[k];
    const int32_t after = g.next[k];
    if (before >= 0) {
        g.next[before] = after;
    } else {
        g.buckets[bucket].head = after;
    }
    if (after >= 0) g.prev[after] = before;
}

// Hashes every node with finite coordinates by its cell. A node with an infinite or NaN
// coordinate can never pass the distance test (its d2 is infinite or NaN), so leaving it out of
// the hash changes no result.
void buildGrid(float inverseCell) {
    RepulsionGrid &g = repulsionGrid;
    for (uint32_t b = 0; b <= g.bucketMask; ++b) g.buckets[b] = {-1, 0};
    g.stamp = 0;
    const ClothNode *nodes = cloth.current;
    int32_t row = 0, column = 0, sheetColumn = 0;
    for (int32_t k = 0; k < cloth.nodeCount; ++k) {
        if (cloth.twoSheets && k == cloth.sheetNodeCount) sheetColumn = cloth.columns;
        g.grid[k] = {row, column + sheetColumn};
        if (++column == cloth.columns) {
            column = 0;
            ++row;
        }
        const float p[3] = {nodes[k].x, nodes[k].y, nodes[k].z};
        if (isFinite(p)) link(k, bucketOf(cellAt(p, inverseCell)));
    }
}

uint32_t nextStamp() {
    RepulsionGrid &g = repulsionGrid;
    if (++g.stamp == 0) {
        for (uint32_t b = 0; b <= g.bucketMask; ++b) g.buckets[b].stamp = 0;
        g.stamp = 1;
    }
    return g.stamp;
}

// Collects, in increasing order, every node above `after` hashed into the cells of `range` and
// outside a's grid window. Returns -1 when they do not fit the candidate buffer.
int32_t gather(const CellRange &range, int32_t after, const RepulsionGridCoord &ga) {
    RepulsionGrid &g = repulsionGrid;
    const uint32_t stamp = nextStamp();
    int32_t count = 0;
    Cell cell;
    for (cell.c[2] = range.lo.c[2]; cell.c[2] <= range.hi.c[2]; ++cell.c[2]) {
        for (cell.c[1] = range.lo.c[1]; cell.c[1] <= range.hi.c[1]; ++cell.c[1]) {
            for (cell.c[0] = range.lo.c[0]; cell.c[0] <= range.hi.c[0]; ++cell.c[0]) {
                RepulsionBucket &bucket = g.buckets[bucketOf(cell)];
                if (bucket.stamp == stamp) continue;
                bucket.stamp = stamp;
                for (int32_t i = bucket.head; i >= 0; i = g.next[i]) {
                    if (i <= after || insideWindow(ga, g.grid[i])) continue;
                    if (count == g.candidateCapacity) return -1;
                    g.candidates[count++] = i;
                }
            }
        }
    }
    if (count <= 16) {
        for (int32_t k = 1; k < count; ++k) {
            const int32_t c = g.candidates[k];
            int32_t j = k;
            for (; j > 0 && g.candidates[j - 1] > c; --j) g.candidates[j] = g.candidates[j - 1];
            g.candidates[j] = c;
        }
    } else {
        std::sort(g.candidates, g.candidates + count);
    }
    return count;
}

// The turn of node a. The candidates were gathered for a box around p; as long as p's box after a
// push stays inside the gathered cells, the rest of the list still holds every node that can
// pass, otherwise the nodes above the one just tested are gathered again around the new p.
void repelNode(int32_t a, float p[3], RepulsionRadius radius, float margin, float inverseCell) {
    RepulsionGrid &g = repulsionGrid;
    const RepulsionGridCoord ga = g.grid[a];
    const ClothNode *nodes = cloth.current;
    CellRange gathered = rangeAround(p, margin, inverseCell);
    int32_t count = gather(gathered, -1, ga);
    int32_t k = 0;
    while (k < count) {
        const int32_t i = g.candidates[k++];
        if (!repelFrom(p, nodes[i], radius)) continue;
        const CellRange moved = rangeAround(p, margin, inverseCell);
        if (contains(gathered, moved)) continue;
        gathered = moved;
        count = gather(gathered, i, ga);
        k = 0;
        if (count < 0) {
            scanFrom(i + 1, ga, p, radius);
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
    const float inverseCell = 1.0f / (margin * cellSlack);
    buildGrid(inverseCell);
    for (int32_t a = 0; a < n; ++a) {
        if (nodes[a].w == 0.0f) continue;
        float p[3] = {nodes[a].x, nodes[a].y, nodes[a].z};
        // Nothing is ever within the radius of a node with a non-finite coordinate.
        if (!isFinite(p)) continue;
        const uint32_t from = bucketOf(cellAt(p, inverseCell));
        repelNode(a, p, radius, margin, inverseCell);
        nodes[a].x = p[0];
        nodes[a].y = p[1];
        nodes[a].z = p[2];
        // A finite node stays finite: one push moves it by at most the radius.
        const uint32_t to = bucketOf(cellAt(p, inverseCell));
        if (to != from) {
            unlink(a, from);
            link(a, to);
        }
    }
}

void releaseRepulsionGrid() {
    RepulsionGrid &g = repulsionGrid;
    pageRelease(g.pages);
    const int32_t limit = g.candidateLimit;
    g = RepulsionGrid{};
    g.candidateLimit = limit;
}
