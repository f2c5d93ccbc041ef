// Cloths that stress the repulsion: folds, crumples and special nodes on a bare cloth record whose
// nodes a test owns.
#pragma once

#include <stdint.h>

#include <vector>

#include "cloth/Cloth.h"

// A cloth record with a scratch of its own and no buffers, for tests that give it their nodes;
// the scratch goes with it.
struct BareCloth {
    ClothScratch scratch{};
    ClothState cloth = newClothState();
    BareCloth() { cloth.scratch = &scratch; }
    ~BareCloth() { releaseClothScratch(scratch); }
    BareCloth(const BareCloth &) = delete;
    BareCloth &operator=(const BareCloth &) = delete;
};

// The radius of the repulsion for the record's grid.
float radius(const ClothState &cloth);

struct Layout {
    const char *name;
    int32_t columns, rows;
    bool twoSheets;
};

// Sets the record's grid fields for `layout` and gives `nodes` one free node per grid node.
void useLayout(ClothState &cloth, const Layout &layout, std::vector<ClothNode> &nodes);

struct Random {
    uint32_t state;
    float unit();  // [0, 1)
};

// An accordion: each sheet folded along its rows into layers closer than the radius, jittered,
// with sheet 2 laid over the right part of sheet 1 so that the halves touch.
void fold(const ClothState &cloth, std::vector<ClothNode> &nodes, uint32_t seed);

// Every node thrown into a box a few radii wide: many contacts per node, pushes that carry a
// node across cells, and crowded cells.
void crumple(const ClothState &cloth, std::vector<ClothNode> &nodes, uint32_t seed, float boxRadii);

void pinEvery(std::vector<ClothNode> &nodes, int32_t stride);

// Places node k at p, far from the rest of the cloth unless p says otherwise.
void put(std::vector<ClothNode> &nodes, int32_t k, float x, float y, float z);

// Groups of coincident nodes, signed zeros, pairs exactly at the radius and just inside it,
// non-finite coordinates, and clusters at coordinates so large that their cells are clamped.
void addSpecialNodes(const ClothState &cloth, std::vector<ClothNode> &nodes);

// Two sheets of 12 x 12 whose corners that lie in each other's window (sheet 1's top right, sheet
// 2's bottom left) are gathered at one spot, every other node far from them.
void sharedCorners(ClothState &cloth, std::vector<ClothNode> &nodes);
