#include "cloth/LinkRuns.h"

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

LinkRun linkRunAt(const ClothLink *links, int32_t first, int32_t count) {
    const int32_t disjoint = disjointLength(links, first, count);
    // Fewer than four would leave most of a group's lanes idle.
    if (disjoint >= 4) return {first, disjoint, 1, LinkRunDisjoint};
    const int32_t length = chainLength(links + first, count - first);
    if (length < 2) return {first, 1, 1, LinkRunSingle};
    int32_t chains = 1;
    while (static_cast<int64_t>(chains + 1) * length <= count - first &&
           followsChain(links + first + (chains - 1) * length, links + first + chains * length,
                        length)) {
        ++chains;
    }
    if (chains >= 2) return {first, chains, length, LinkRunChains};
    // A chain alone is relaxed in order; taking it whole keeps the search linear.
    return {first, length, 1, LinkRunSingle};
}
