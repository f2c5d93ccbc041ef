// Placement: the flat grid of one sheet or two half sheets, its weights and its link table.
#include <math.h>
#include <string.h>

#include "cloth/Cloth.h"

namespace {
// Lays out one sheet's nodes from `first` on: columns spread evenly over `sheetWidth` from `left`,
// rows over the extent from the bottom edge (largest y) upward, all at depth z.
void placeSheetGrid(const ClothState &cloth, ClothNode *first, float left, float sheetWidth,
                    float z) {
    const float e = cloth.clothExtent;
    for (int32_t i = 0; i < cloth.rows; ++i) {
        const float y = e / 2 - i * e / (cloth.rows - 1);
        ClothNode *row = first + i * cloth.columns;
        for (int32_t j = 0; j < cloth.columns; ++j) {
            row[j].x = left + j * sheetWidth / (cloth.columns - 1);
            row[j].y = y;
            row[j].z = z;
        }
    }
}

// Gives a placed sheet of `positionsA` its weights, and the same shape and weights in `positionsB`.
void fixSheet(ClothState &cloth, uint8_t mode, int32_t firstNode) {
    ClothNode *a = cloth.positionsA + firstNode;
    ClothNode *b = cloth.positionsB + firstNode;
    applyFixation(cloth, mode, a);
    const int32_t sheetNodes = cloth.columns * cloth.rows;
    for (int32_t k = 0; k < sheetNodes; ++k) b[k].x = a[k].x, b[k].y = a[k].y, b[k].z = a[k].z;
    applyFixation(cloth, mode, b);
}

ClothLink *writeLink(ClothLink *out, int32_t firstNode, int32_t secondNode, float restLength) {
    *out = ClothLink{4 * firstNode, 4 * secondNode, restLength};
    return out + 1;
}

// The links of one sheet whose nodes start at `base`: horizontal, vertical, then diagonal, each
// group row by row and left to right. Returns the slot after the last.
ClothLink *writeSheetLinks(const ClothState &cloth, ClothLink *out, int32_t base, float hx,
                           float hy) {
    const int32_t k = cloth.columns;
    const float diagonal = sqrtf(hx * hx + hy * hy);
    for (int32_t i = 0; i < cloth.rows; ++i)
        for (int32_t j = 0; j + 1 < k; ++j)
            out = writeLink(out, base + i * k + j, base + i * k + j + 1, hx);
    for (int32_t i = 0; i + 1 < cloth.rows; ++i)
        for (int32_t j = 0; j < k; ++j)
            out = writeLink(out, base + i * k + j, base + (i + 1) * k + j, hy);
    for (int32_t i = 0; i + 1 < cloth.rows; ++i)
        for (int32_t j = 0; j + 1 < k; ++j)
            out = writeLink(out, base + i * k + j, base + (i + 1) * k + j + 1, diagonal);
    return out;
}

void startAtRest(ClothState &cloth) {
    cloth.current = cloth.positionsA;
    cloth.previous = cloth.positionsB;
}
}  // namespace

void placeSingleSheet(ClothState &cloth, uint8_t mode) {
    const float e = cloth.clothExtent;
    placeSheetGrid(cloth, cloth.positionsA, -e / 2, e, 1.0f);
    fixSheet(cloth, mode, 0);
    startAtRest(cloth);
    writeSheetLinks(cloth, cloth.links, 0, e / (cloth.columns - 1), e / (cloth.rows - 1));
    updateNormals(cloth);
}

void placeTwoSheets(ClothState &cloth, uint8_t mode) {
    const float e = cloth.clothExtent;
    const float halfWidth = e * 0.5f;
    placeSheetGrid(cloth, cloth.positionsA, -e / 2, halfWidth, 1.0f);
    fixSheet(cloth, mode, 0);
    // Sheet 2 gets its weights here too, so the placed cloth is whole even before the reset that
    // normally follows placement; the reset overwrites both buffers with the same values.
    placeSheetGrid(cloth, cloth.positionsA + cloth.sheetNodeCount, 0.0f, halfWidth, 1.5f);
    fixSheet(cloth, mode, cloth.sheetNodeCount);
    startAtRest(cloth);
    const float hx = halfWidth / (cloth.columns - 1);
    const float hy = e / (cloth.rows - 1);
    ClothLink *next = writeSheetLinks(cloth, cloth.links, 0, hx, hy);
    writeSheetLinks(cloth, next, cloth.sheetNodeCount, hx, hy);
    updateAllNormals(cloth);
}

void placeCloth(ClothState &cloth, uint8_t mode) {
    if (cloth.twoSheets) {
        placeTwoSheets(cloth, mode);
    } else {
        placeSingleSheet(cloth, mode);
    }
    memcpy(cloth.initialPositions, cloth.positionsA,
           static_cast<size_t>(cloth.nodeCount) * sizeof(ClothNode));
}
