#include "cloth/LinkRuns.h"

#include <string.h>

namespace {
// Offsets are compared in 64 bits, so that no table, however odd, overflows the arithmetic.
int64_t offset(int32_t base, int32_t nodes) {
    return static_cast<int64_t>(base) + 4 * static_cast<int64_t>(nodes);
}

// How many links from `first` on step their firsts and their seconds one node at a time, with
// the seconds far enough from the firsts that any four consecutive ones share no node.
int32_t disjointLength(const ClothLink *links, int32_t first, int32_t count) {
    const int32_t f = links[first].first, s = links[first].second;
    const int64_t apart = offset(s, 0) - f;
    if (apart < 16 && -apart < 16) return 0;
    int32_t m = 1;
    while (first + m < count && links[first + m].first == offset(f, m) &&
           links[first + m].second == offset(s, m)) {
        ++m;
    }
    return m;
}

// How many links from the first form one chain, at most `limit`.
int32_t chainLength(const ClothLink *links, int32_t limit) {
    int32_t m = 0;
    while (m < limit && links[m].second == offset(links[m].first, 1) &&
           (m == 0 || links[m].first == links[m - 1].second)) {
        ++m;
    }
    return m;
}

// The `length` links from `chain` on form a chain that starts after the last node of the chain
// of as many links at `previous`.
bool followsChain(const ClothLink *previous, const ClothLink *chain, int32_t length) {
    if (chain[0].first < offset(previous[0].first, length + 1)) return false;
    for (int32_t m = 0; m < length; ++m) {
        if (chain[m].first != offset(chain[0].first, m) ||
            chain[m].second != offset(chain[0].first, m + 1))
            return false;
    }
    return true;
}
}  // namespace

namespace {
// Gives the run the rest length of all its links when they share one.
LinkRun withRest(LinkRun run, const ClothLink *links) {
    const ClothLink *l = links + run.first;
    const int32_t size = linkRunSize(run);
    run.rest = l[0].restLength;
    run.sameRest = 1;
    for (int32_t k = 1; k < size && run.sameRest; ++k) {
        // Compared as bits: 0 and -0 are the same number but not the same operand.
        run.sameRest = memcmp(&l[k].restLength, &run.rest, sizeof(float)) == 0;
    }
    return run;
}

LinkRun lanes(int32_t first, int32_t lanes, int32_t length, int32_t laneStride, int32_t linkStep,
              int32_t nodeStep, LinkRunKind kind) {
    return {first, lanes, length, laneStride, linkStep, nodeStep, kind, 0, 0.0f};
}

// How many rows of `length` links from `first` on, the first row being a disjoint run of at
// least that length, lie as diagonals: each row's links `apart` floats from first to second end,
// each row starting `apart` - 4 floats after the one before.
int32_t diagonalRows(const ClothLink *links, int32_t first, int32_t length, int32_t count) {
    const int32_t f = links[first].first;
    const int64_t apart = static_cast<int64_t>(links[first].second) - f;
    if (apart % 4 != 0 || apart < 4 * static_cast<int64_t>(length + 2)) return 0;
    int32_t rows = 1;
    while (static_cast<int64_t>(rows + 1) * length <= count - first) {
        const ClothLink *row = links + first + rows * length;
        const int64_t start = f + rows * (apart - 4);
        for (int32_t m = 0; m < length; ++m) {
            if (row[m].first != start + 4 * m || row[m].second != start + 4 * m + apart)
                return rows;
        }
        ++rows;
    }
    return rows;
}

LinkRun disjointRun(const ClothLink *links, int32_t first, int32_t disjoint, int32_t count) {
    const int64_t apart = static_cast<int64_t>(links[first].second) - links[first].first;
    const int32_t nodeStep = static_cast<int32_t>(apart);
    // Seconds k whole nodes after the firsts make k chains: link m + k starts where link m ends,
    // and links whose indices differ otherwise share no node.
    const int64_t k = apart / 4;
    if (apart % 4 == 0 && k >= 4 && disjoint % k == 0 && disjoint / k >= 2) {
        const int32_t columns = static_cast<int32_t>(k);
        return lanes(first, columns, disjoint / columns, 1, columns, nodeStep, LinkRunChains);
    }
    const int32_t rows = diagonalRows(links, first, disjoint, count);
    if (rows >= 2) return lanes(first, disjoint, rows, 1, disjoint + 1, nodeStep, LinkRunDiagonals);
    return lanes(first, disjoint, 1, 0, 0, 0, LinkRunDisjoint);
}

LinkRun findRun(const ClothLink *links, int32_t first, int32_t count) {
    const int32_t disjoint = disjointLength(links, first, count);
    // Fewer than four would leave most of a group's lanes idle.
    if (disjoint >= 4) return disjointRun(links, first, disjoint, count);
    const int32_t length = chainLength(links + first, count - first);
    if (length < 2) return lanes(first, 1, 1, 0, 0, 0, LinkRunSingle);
    int32_t chains = 1;
    while (static_cast<int64_t>(chains + 1) * length <= count - first &&
           followsChain(links + first + (chains - 1) * length, links + first + chains * length,
                        length)) {
        ++chains;
    }
    if (chains >= 2) return lanes(first, chains, length, length, 1, 4, LinkRunChains);
    // A chain alone is relaxed in order; taking it whole keeps the search linear.
    return lanes(first, length, 1, 0, 0, 0, LinkRunSingle);
}
}  // namespace

LinkRun linkRunAt(const ClothLink *links, int32_t first, int32_t count) {
    return withRest(findRun(links, first, count), links);
}
