#include "Sort.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "KeptScratch.h"
#include "Renderer.h"
#include "WorkerPool.h"

namespace vexel3d {
namespace {

// Unsigned keys that order like the floats they come from, NaN excluded by the caller.
uint32_t orderedBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}

// Each record: the key in the high half, the triangle's index in the low.
constexpr int kDigitBits = 11;
constexpr uint32_t kDigits = 1u << kDigitBits;
using Counts = std::array<uint32_t, kDigits>;

struct SortScratch {
    std::mutex mutex;
    ScratchArray<uint64_t> records, other;
    ScratchArray<MeshTriangle> copy;
    std::vector<Counts> counts;  // per part
};

uint32_t digitOf(uint64_t record, int shift) {
    return uint32_t(record >> (32 + shift)) & (kDigits - 1);
}

// Sorts the records by their keys, stably, a digit at a time from the lowest: the indices then
// stay in their order within a key, which orders the records as their full 64 bits would. Each
// part of the records is counted and scattered on its own thread; a digit that every key shares
// is skipped.
void sortByKey(SortScratch &s, WorkerPool &pool) {
    const size_t n = s.records.size();
    const int parts = int(std::min<size_t>(size_t(pool.threads()) * 2, n / 16384 + 1));
    const size_t per = (n + size_t(parts) - 1) / size_t(parts);
    s.counts.resize(size_t(parts));
    s.other.resize(n);
    auto range = [&](int p) {
        return std::pair{std::min(n, size_t(p) * per), std::min(n, size_t(p + 1) * per)};
    };
    for (int shift = 0; shift < 32; shift += kDigitBits) {
        pool.run(parts, [&](int p, int) {
            Counts &c = s.counts[size_t(p)];
            c.fill(0);
            const auto [begin, end] = range(p);
            for (size_t i = begin; i < end; ++i) ++c[digitOf(s.records[i], shift)];
        });
        // Where each part's records of each digit go: digits in order, parts in order within.
        uint32_t total = 0;
        bool shared = false;
        for (uint32_t d = 0; d < kDigits; ++d) {
            uint32_t ofDigit = 0;
            for (Counts &c : s.counts) {
                const uint32_t k = c[d];
                c[d] = total + ofDigit, ofDigit += k;
            }
            shared = shared || ofDigit == n;
            total += ofDigit;
        }
        if (shared) continue;
        pool.run(parts, [&](int p, int) {
            Counts &at = s.counts[size_t(p)];
            const auto [begin, end] = range(p);
            for (size_t i = begin; i < end; ++i) {
                const uint64_t r = s.records[i];
                s.other[at[digitOf(r, shift)]++] = r;
            }
        });
        s.records.swap(s.other);
    }
}

}  // namespace

void sortBackToFront(std::span<MeshTriangle> triangles, const MeshVertex *vertices) {
    if (triangles.empty() || !vertices) return;
    static SortScratch s;
    std::lock_guard<std::mutex> lock(s.mutex);
    WorkerPool &pool = drawPool();
    constexpr size_t kPart = 16384;
    const int parts = int((triangles.size() + kPart - 1) / kPart);
    auto eachPart = [&](auto &&f) {
        pool.run(parts, [&](int p, int) {
            const size_t begin = size_t(p) * kPart;
            f(begin, std::min(triangles.size(), begin + kPart));
        });
    };
    s.records.resize(triangles.size());
    s.copy.resize(triangles.size());
    eachPart([&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const MeshTriangle &t = triangles[i];
            float depth = INFINITY;  // bad triangles draw first, where they hide nothing
            if (t.a >= 0 && t.b >= 0 && t.c >= 0) {
                float z = (vertices[t.a].z + vertices[t.b].z + vertices[t.c].z) / 3.0f;
                if (std::isfinite(z)) depth = z;
            }
            // Farthest first: invert the key; the index keeps equal depths in their order.
            s.records[i] = (uint64_t(~orderedBits(depth)) << 32) | uint64_t(i);
            s.copy[i] = t;
        }
    });
    sortByKey(s, pool);
    eachPart([&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) triangles[i] = s.copy[s.records[i] & 0xFFFFFFFFu];
    });
    if (capacityBytes(s.records) + capacityBytes(s.other) + capacityBytes(s.copy) >
        kKeptScratchBytes) {
        giveBack(s.records);
        giveBack(s.other);
        giveBack(s.copy);
    }
}

}  // namespace vexel3d
