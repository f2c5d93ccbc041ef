// The module-wide simulation record and the elements of its buffers.
//
// Grid convention: a sheet is `columns` x `rows` nodes; node (i, j) is row i, column j, index
// i * columns + j. Row 0 is the bottom edge, +y points down (gravity acts along +y), z is depth.
// With two sheets, the nodes of sheet 2 (the right half) follow those of sheet 1 in every buffer.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct ClothNode {
    float x, y, z;
    float w;  // mobility weight (an inverse mass): 0 pins the node
};
static_assert(sizeof(ClothNode) == 16, "ClothNode is four floats");

struct ClothLink {
    int32_t first;   // element offset of the first end in a position buffer seen as floats
    int32_t second;  // element offset of the second end
    float restLength;
};
static_assert(sizeof(ClothLink) == 12 && offsetof(ClothLink, restLength) == 8,
              "ClothLink is two offsets and a length");

struct ClothState {
    int32_t columns;
    int32_t rows;
    int32_t sheetNodeCount;  // nodes per sheet (two sheets only)
    int32_t sheetStride;     // 4 * sheetNodeCount: float offset of sheet 2 (two sheets only)
    int32_t nodeCount;
    int32_t linkCount;
    float clothExtent;  // side of the square the placed cloth spans
    float freeWeight;
    float accelerator;
    float gravity;
    float wind[3];
    float windForce;
    uint8_t tieFrequency;
    uint8_t motionEnabled;
    float motionSpeed;
    float foldingSpeed;
    uint8_t collisionMode;  // 2: neighbour repulsion after relaxation
    uint8_t twoSheets;
    // Vertex normals of the render mesh: 1 renormalises each running average (theatre, tableau),
    // 0 keeps the plain average (drape).
    uint8_t normaliseVertexNormals;
    ClothNode *forces;
    ClothNode *normals;
    ClothNode *positionsA;
    ClothNode *positionsB;
    ClothNode *initialPositions;
    ClothNode *current;
    ClothNode *previous;
    ClothLink *links;
    float renderScaleX;
    float renderScaleY;
};

// The one record of this module.
extern ClothState cloth;

// Links of one sheet: one per horizontal pair, one per vertical pair, one diagonal per cell.
inline int32_t sheetLinkCount(int32_t columns, int32_t rows) {
    return (columns - 1) * rows + (rows - 1) * columns + (columns - 1) * (rows - 1);
}
