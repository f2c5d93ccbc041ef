#include "Sort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "KeptScratch.h"

namespace vexel3d {
namespace {

// Unsigned keys that order like the floats they come from, NaN excluded by the caller.
uint32_t orderedBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}

struct SortScratch {
    std::mutex mutex;
    std::vector<uint64_t> keys;
    std::vector<MeshTriangle> copy;
};

}  // namespace

void sortBackToFront(std::span<MeshTriangle> triangles, const MeshVertex *vertices) {
    if (triangles.empty() || !vertices) return;
    static SortScratch s;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.keys.resize(triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i) {
        const MeshTriangle &t = triangles[i];
        float depth = INFINITY;  // bad triangles draw first, where they hide nothing
        if (t.a >= 0 && t.b >= 0 && t.c >= 0) {
            float z = (vertices[t.a].z + vertices[t.b].z + vertices[t.c].z) / 3.0f;
            if (std::isfinite(z)) depth = z;
        }
        // Farthest first: invert the key; the index keeps equal depths in their order.
        s.keys[i] = (uint64_t(~orderedBits(depth)) << 32) | uint64_t(i);
    }
    std::sort(s.keys.begin(), s.keys.end());
    s.copy.assign(triangles.begin(), triangles.end());
    for (size_t i = 0; i < triangles.size(); ++i) triangles[i] = s.copy[s.keys[i] & 0xFFFFFFFFu];
    if (capacityBytes(s.keys) + capacityBytes(s.copy) > kKeptScratchBytes) {
        giveBack(s.keys);
        giveBack(s.copy);
    }
}

}  // namespace vexel3d
