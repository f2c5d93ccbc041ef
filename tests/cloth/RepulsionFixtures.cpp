/*
 * Fills node arrays with positions that put many nodes within or close to the repulsion radius,
 * along with edge cases of float arithmetic. useLayout comes first: it sets the sizes that the
 * other functions index by and resets the array. fold and crumple then overwrite every position
 * but no weight, so addSpecialNodes has to follow them or its nodes are lost. Random positions
 * depend on the seed alone, so a failing case can be repeated. sharedCorners calls useLayout
 * itself and needs no preparation.
 */
#include "tests/cloth/RepulsionFixtures.h"

#include <math.h>

#include <limits>

#include "cloth/RepulsionPair.h"

float radius(const ClothState &cloth) {
    return repulsionRadius(cloth).r;
}

void useLayout(ClothState &cloth, const Layout &layout, std::vector<ClothNode> &nodes) {
    cloth.columns = layout.columns;
    cloth.rows = layout.rows;
    cloth.twoSheets = layout.twoSheets;
    const int32_t sheet = layout.columns * layout.rows;
    // A single sheet is marked by a sheet node count of 0, not by its size. Two sheets of 12 x 12
    // give 144 here and 288 nodes in total.
    cloth.sheetNodeCount = layout.twoSheets ? sheet : 0;
    cloth.nodeCount = layout.twoSheets ? 2 * sheet : sheet;
    nodes.assign(static_cast<size_t>(cloth.nodeCount), ClothNode{0, 0, 0, 1.0f});
}

// A xorshift generator: a state of zero would stay zero for good, so seeds must not be zero. The
// upper 24 bits fit a float exactly, which keeps the result at or above 0 and below 1.
float Random::unit() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
}

void fold(const ClothState &cloth, std::vector<ClothNode> &nodes, uint32_t seed) {
    Random random{seed};
    const float r = radius(cloth);
    // Needs at least two rows, or this divides by zero.
    const float s = cloth.clothExtent / static_cast<float>(cloth.rows - 1);
    const float layerLength = 7.0f * s;
    const int32_t sheets = cloth.twoSheets ? 2 : 1;
    for (int32_t sheet = 0; sheet < sheets; ++sheet) {
        for (int32_t i = 0; i < cloth.rows; ++i) {
            for (int32_t j = 0; j < cloth.columns; ++j) {
                ClothNode &n = nodes[sheet * cloth.columns * cloth.rows + i * cloth.columns + j];
                const float t = static_cast<float>(i) * s;
                const int32_t layer = static_cast<int32_t>(t / layerLength);
                const float along = t - static_cast<float>(layer) * layerLength;
                n.x = static_cast<float>(j) * s * 0.5f + static_cast<float>(sheet) * 1.0f;
                // Odd layers run back, so the sheet stays continuous at each fold: rows 6, 7 and 8
                // lie at 6s, 7s and 6s before the jitter.
                n.y = (layer % 2 == 0) ? along : layerLength - along;
                // Neighbouring layers are 0.6 r apart, and the jitter of up to 0.2 r each way
                // keeps them within r. The second sheet sits halfway between the layers of the
                // first.
                n.z = static_cast<float>(layer) * 0.6f * r + static_cast<float>(sheet) * 0.3f * r;
                n.x += (random.unit() - 0.5f) * 0.4f * s;
                n.y += (random.unit() - 0.5f) * 0.4f * s;
                n.z += (random.unit() - 0.5f) * 0.4f * r;
            }
        }
    }
}

// Drops the grid's shape altogether: nodes land anywhere in a box half as deep as it is wide. A
// smaller boxRadii crowds more of them within reach of each other.
void crumple(const ClothState &cloth, std::vector<ClothNode> &nodes, uint32_t seed,
             float boxRadii) {
    Random random{seed};
    const float box = boxRadii * radius(cloth);
    for (ClothNode &n : nodes) {
        n.x = random.unit() * box;
        n.y = random.unit() * box;
        n.z = random.unit() * box * 0.5f;
    }
}

// Node 0 is always pinned first; a stride of 5 pins 0, 5, 10 and so on. The stride must be at
// least 1, since 0 would never advance.
void pinEvery(std::vector<ClothNode> &nodes, int32_t stride) {
    for (size_t k = 0; k < nodes.size(); k += static_cast<size_t>(stride)) nodes[k].w = 0.0f;
}

void put(std::vector<ClothNode> &nodes, int32_t k, float x, float y, float z) {
    nodes[static_cast<size_t>(k)].x = x;
    nodes[static_cast<size_t>(k)].y = y;
    nodes[static_cast<size_t>(k)].z = z;
}

// Needs at least 53 nodes for the indices written here to stay distinct: at 52, far + 25 would be
// n - 1.
void addSpecialNodes(const ClothState &cloth, std::vector<ClothNode> &nodes) {
    const int32_t n = cloth.nodeCount;
    const float r = radius(cloth);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The grid window hides nothing among indices this far apart.
    const int32_t far = n / 2;
    put(nodes, 1, 40.0f, 40.0f, 40.0f);
    put(nodes, far + 1, 40.0f, 40.0f, 40.0f);
    put(nodes, n - 1, 40.0f, 40.0f, 40.0f);
    put(nodes, 2, -0.0f, 50.0f, -0.0f);
    put(nodes, far + 2, 0.0f, 50.0f, 0.0f);
    // Two pairs straddle the limit: one exactly r apart, the next one float step closer.
    put(nodes, 3, 0.0f, 60.0f, 0.0f);
    put(nodes, far + 3, r, 60.0f, 0.0f);
    put(nodes, 4, 0.0f, 70.0f, 0.0f);
    put(nodes, far + 4, nextafterf(r, 0.0f), 70.0f, 0.0f);
    put(nodes, 5, 0.0f, 80.0f, 0.0f);
    put(nodes, far + 5, 0.0f, 80.0f, 0.00005f);
    put(nodes, 6, nan, 0.0f, 0.0f);
    put(nodes, far + 6, 0.0f, inf, 0.0f);
    put(nodes, 7, -inf, -inf, 0.0f);
    // Squares of these coordinates overflow to infinity, yet this node and node 8 coincide, so
    // their difference is zero.
    put(nodes, far + 7, 3.4e38f, -3.4e38f, 1e30f);
    put(nodes, 8, 3.4e38f, -3.4e38f, 1e30f);
    for (int32_t k = 0; k < 6; ++k) {
        // At this magnitude 0.0625 is the gap between neighbouring floats, so these nodes are one
        // step apart and any smaller offset would be rounded away.
        put(nodes, 10 + k, 1.0e6f + 0.0625f * static_cast<float>(k), 0.0f, 0.0f);
        put(nodes, far + 10 + k, 1.0e6f + 0.0625f * static_cast<float>(k), 0.0625f, 0.0f);
        put(nodes, 20 + k, -8.2e5f - 0.0625f * static_cast<float>(k), 1.0f, -8.2e5f);
        put(nodes, far + 20 + k, -8.2e5f, 1.0f + 0.0625f * static_cast<float>(k), -8.2e5f);
    }
    nodes[static_cast<size_t>(far + 1)].w = 0.0f;
    nodes[static_cast<size_t>(far + 10)].w = 0.0f;
}

void sharedCorners(ClothState &cloth, std::vector<ClothNode> &nodes) {
    useLayout(cloth, {"two sheets", 12, 12, true}, nodes);
    for (size_t k = 0; k < nodes.size(); ++k)
        put(nodes, static_cast<int32_t>(k), 100.0f + 10.0f * k, 0, 0);
    const int32_t sheet = cloth.sheetNodeCount;
    int32_t placed = 0;
    for (int32_t i = 0; i < 6; ++i) {
        for (int32_t j = 0; j < 6; ++j) {
            const float jitter = 0.01f * static_cast<float>(placed++);
            // The top right 6 x 6 corner of the first sheet and the bottom left one of the second
            // meet at the origin, one along x and the other along y, up to 0.35 out. The first
            // pair, nodes 143 and 144, coincides.
            put(nodes, (11 - i) * 12 + (11 - j), jitter, 0.0f, 0.0f);
            put(nodes, sheet + i * 12 + j, 0.0f, jitter, 0.0f);
        }
    }
}
