// The spatial hash of the neighbour repulsion, shared by the hashed sweep (RepulsionGrid.cpp) and
// the build of the near-pair list (RepulsionListBuild.cpp): the cells and buckets, the boxes a
// gather reads, the walk over a box's rows of buckets, the runs of five nodes that share one
// gather, the four-wide box test and the sort of what a gather found.
//
// Cells follow each other along x in buckets that follow each other, so a row of cells is one run
// of buckets (which may wrap past the last). A gather may find a node twice, when the runs of two
// rows of cells overlap; its list is sorted and the copies dropped.
#pragma once

#include <stdint.h>

#include <algorithm>

#include "cloth/Check.h"
#include "cloth/ClothState.h"
#include "cloth/RepulsionPair.h"
#include "cloth/SimdOps.h"

namespace {

// A box around a point reaches this much further than the radius: a pair that passes the float
// test d2 < R2 can be up to a few units in the last place farther apart than R on one axis.
constexpr float repulsionGatherSlack = 1.0009765625f;

// Cells one and a half gather margins wide: a box around a node or a run of nodes spans two to
// four per axis, and a few fuller rows of cells cost less to read than many emptier ones.
constexpr float repulsionCellWidth = 1.5f;

// Nodes of one grid row that share a gather: five consecutive ones lie within four columns of
// each other, each in every other's window, so a node inside all their windows is inside each
// one's.
constexpr int32_t repulsionRunLength = 5;
static_assert(repulsionRunLength - 1 <= repulsionWindow, "a run lies inside each of its windows");

// Cell coordinates are clamped to +-2^22. Below that bound a float coordinate times the inverse
// cell size is exact to half a cell, so a query spans at most four cells per axis; beyond it every
// node lands in a boundary cell. Clamping keeps the cell of a coordinate monotonic in it, so a
// gather still finds every node that can pass the distance test, only less selectively.
inline int32_t repulsionCellOf(float x, float inverseCell) {
    constexpr float cellLimit = 4194304.0f;
    float f = x * inverseCell;
    if (!(f >= -cellLimit)) f = -cellLimit;
    if (f > cellLimit) f = cellLimit;
    const int32_t t = static_cast<int32_t>(f);
    return static_cast<float>(t) > f ? t - 1 : t;
}

inline uint32_t repulsionBucketOf(const RepulsionGrid &g, int32_t cx, int32_t cy, int32_t cz) {
    const uint32_t row =
        static_cast<uint32_t>(cy) * 19349663u ^ static_cast<uint32_t>(cz) * 83492791u;
    return (row + static_cast<uint32_t>(cx)) & g.bucketMask;
}

inline uint32_t repulsionBucketOfPoint(const RepulsionGrid &g, const float p[3],
                                       float inverseCell) {
    return repulsionBucketOf(g, repulsionCellOf(p[0], inverseCell),
                             repulsionCellOf(p[1], inverseCell),
                             repulsionCellOf(p[2], inverseCell));
}

// An axis-aligned box, its bounds rounded like every float. A node that passes the distance test
// against p lies inside repulsionBoxAround(p, margin): on each axis its coordinate is within
// margin of p's, and rounding the bound is monotonic, so it cannot fall outside the rounded one.
struct RepulsionBox {
    float lo[3], hi[3];
};

inline RepulsionBox repulsionBoxAround(const float p[3], float half) {
    RepulsionBox box;
    for (int k = 0; k < 3; ++k) {
        box.lo[k] = p[k] - half;
        box.hi[k] = p[k] + half;
    }
    return box;
}

inline RepulsionBox repulsionBoxAround(const ClothNode &node, float half) {
    const float p[3] = {node.x, node.y, node.z};
    return repulsionBoxAround(p, half);
}

// Grows `box` to hold `other`. Rounding is monotonic, so the union of the boxes around points is
// the box around their bounds.
inline void widen(RepulsionBox &box, const RepulsionBox &other) {
    for (int k = 0; k < 3; ++k) {
        box.lo[k] = std::min(box.lo[k], other.lo[k]);
        box.hi[k] = std::max(box.hi[k], other.hi[k]);
    }
}

inline bool contains(const RepulsionBox &outer, const RepulsionBox &inner) {
    for (int k = 0; k < 3; ++k) {
        if (inner.lo[k] < outer.lo[k] || inner.hi[k] > outer.hi[k]) return false;
    }
    return true;
}

// The cells a box touches, per axis.
struct RepulsionCells {
    int32_t lo[3], hi[3];
};

inline RepulsionCells repulsionCellsOf(const RepulsionBox &box, float inverseCell) {
    RepulsionCells cells;
    for (int k = 0; k < 3; ++k) {
        cells.lo[k] = repulsionCellOf(box.lo[k], inverseCell);
        cells.hi[k] = repulsionCellOf(box.hi[k], inverseCell);
    }
    return cells;
}

// Calls visit(first, count) for the buckets [first, first + count) of every row of cells of
// `cells`, a row that wraps past the last bucket in two parts. False as soon as a visit is.
template <class Visit>
inline bool forEachBucketRow(const RepulsionGrid &g, const RepulsionCells &cells, Visit visit) {
    const uint32_t bucketCount = g.bucketMask + 1;
    // A row wider than the table would only read buckets twice.
    const uint32_t width =
        std::min(static_cast<uint32_t>(cells.hi[0] - cells.lo[0]) + 1, bucketCount);
    for (int32_t cz = cells.lo[2]; cz <= cells.hi[2]; ++cz) {
        for (int32_t cy = cells.lo[1]; cy <= cells.hi[1]; ++cy) {
            const uint32_t first = repulsionBucketOf(g, cells.lo[0], cy, cz);
            const uint32_t inTable = std::min(width, bucketCount - first);
            if (!visit(first, inTable)) return false;
            if (inTable < width && !visit(0u, width - inTable)) return false;
        }
    }
    return true;
}

// The end of the run of nodes from `first` that share a gather: at most five, in one grid row,
// before `limit`.
inline int32_t repulsionRunEnd(const ClothState &cloth, int32_t first, int32_t limit) {
    const int32_t rowEnd = (first / cloth.columns + 1) * cloth.columns;
    return std::min(std::min(first + repulsionRunLength, rowEnd), limit);
}

// The grid coordinates inside the window of every node of a run from `first` to `last`: within
// four rows of the run's and within four columns of both its ends.
struct RepulsionGridBox {
    RepulsionGridCoord lo, hi;
};

inline RepulsionGridBox insideEveryWindow(const RepulsionGridCoord &first,
                                          const RepulsionGridCoord &last) {
    VELUMO_CHECK(first.row == last.row && insideWindow(first, last));
    return {{first.row - repulsionWindow, last.column - repulsionWindow},
            {first.row + repulsionWindow, first.column + repulsionWindow}};
}

// Four entries of the hash, one field per register, lane q for entry q.
struct RepulsionEntries4 {
    Four::R x, y, z;
    Four::I node;
};

inline RepulsionEntries4 loadRepulsionEntries4(const RepulsionEntry *e) {
    Four::R x = Four::load(&e[0].x), y = Four::load(&e[1].x), z = Four::load(&e[2].x),
            node = Four::load(&e[3].x);
    Four::transpose(x, y, z, node);
    return {x, y, z, Four::bitsAsInts(node)};
}

// A box's bounds, each in four lanes.
struct RepulsionBox4 {
    Four::R lo[3], hi[3];
};

inline RepulsionBox4 repulsionBox4(const RepulsionBox &box) {
    RepulsionBox4 b;
    for (int k = 0; k < 3; ++k) b.lo[k] = Four::set1(box.lo[k]), b.hi[k] = Four::set1(box.hi[k]);
    return b;
}

// The lanes whose point lies inside the box, with the comparisons of the one-by-one test.
inline Four::M insideBox4(const RepulsionBox4 &b, Four::R x, Four::R y, Four::R z) {
    const Four::M inX = Four::andm(Four::cmpge(x, b.lo[0]), Four::cmple(x, b.hi[0]));
    const Four::M inY = Four::andm(Four::cmpge(y, b.lo[1]), Four::cmple(y, b.hi[1]));
    const Four::M inZ = Four::andm(Four::cmpge(z, b.lo[2]), Four::cmple(z, b.hi[2]));
    return Four::andm(Four::andm(inX, inY), inZ);
}

// The squared distance of repelFrom's test from p to four points, one per lane, with its
// operations in its order, so that a lane passes d2 < r2 exactly when repelFrom's test would.
inline Four::R repulsionDistance2x4(Four::R px, Four::R py, Four::R pz, Four::R x, Four::R y,
                                    Four::R z) {
    const Four::R dx = Four::sub(px, x), dy = Four::sub(py, y), dz = Four::sub(pz, z);
    return Four::add(Four::add(Four::mul(dx, dx), Four::mul(dy, dy)), Four::mul(dz, dz));
}

// Sorts a gather's nodes and drops the copies; returns how many are left. The lists are short,
// so insertion is the fastest sort for most.
inline int32_t sortUnique(int32_t *list, int32_t count) {
    if (count <= 16) {
        for (int32_t k = 1; k < count; ++k) {
            const int32_t v = list[k];
            int32_t j = k;
            for (; j > 0 && list[j - 1] > v; --j) list[j] = list[j - 1];
            list[j] = v;
        }
    } else {
        std::sort(list, list + count);
    }
    return static_cast<int32_t>(std::unique(list, list + count) - list);
}

}  // namespace
