// Placement: the flat grid of one sheet or two half sheets, its weights and its link table.
#include <math.h>

#include "cloth/Cloth.h"

namespace {
// Lays out one sheet's nodes from `first` on: columns spread evenly over `sheetWidth` from `left`,
// rows over the extent from the bottom edge (largest y) upward, all at depth z.
void placeSheetGrid(ClothNode *first, float left, float sheetWidth, float z) {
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
void fixSheet(uint8_t mode, int32_t firstNode) {
    ClothNode *a = cloth.positionsA + firstNode;
    ClothNode *b = cloth.positionsB + firstNode;
    applyFixation(mode, a);
    const int32_t sheetNodes = cloth.columns * cloth.rows;
    for (int32_t k = 0; k < sheetNodes; ++k) b[k].x = a[k].x, b[k].y = a[k].y, b[k].z = a[k].z;
    applyFixation(mode, b);
}

ClothLink *writeLink(ClothLink *out, int32_t firstNode, int32_t secondNode, float restLength) {
    *out = ClothLink{4 * firstNode, 4 * secondNode, restLength};
    return out + 1;
}

// The links of one sheet whose nodes start at `base`: horizontal, vertical, then diagonal, each
// group row by row and left to right. Returns the slot after the last.
ClothLink *writeSheetLinks(ClothLink *out, int32_t base, float hx, float hy) {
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

void startAtRest() {
    cloth.current = cloth.positionsA;
    cloth.previous = cloth.positionsB;
}
}  // namespace

void placeSingleSheet(uint8_t mode) {
    const float e = cloth.clothExtent;
    placeSheetGrid(cloth.positionsA, -e / 2, e, 1.0f);
    fixSheet(mode, 0);
    startAtRest();
    writeSheetLinks(cloth.links, 0, e / (cloth.columns - 1), e / (cloth.rows - 1));
    updateNormals();
}

void placeTwoSheets(uint8_t mode) {
    const float e = cloth.clothExtent;
    const float halfWidth = e * 0.5f;
    placeSheetGrid(cloth.positionsA, -e / 2, halfWidth, 1.0f);
    fixSheet(mode, 0);
    // Sheet 2 gets its weights here too, so the placed cloth is whole even before the reset that
    // normally follows placement; the reset overwrites both buffers with the same values.
    placeSheetGrid(cloth.positionsA + cloth.sheetNodeCount, 0.0f, halfWidth, 1.5f);
    fixSheet(mode, cloth.sheetNodeCount);
    startAtRest();
    const float hx = halfWidth / (cloth.columns - 1);
    const float hy = e / (cloth.rows - 1);
    ClothLink *next = writeSheetLinks(cloth.links, 0, hx, hy);
    writeSheetLinks(next, cloth.sheetNodeCount, hx, hy);
    updateAllNormals();
}
