// Mobility weights: every node of one sheet gets the free weight, then the fixation mode pins some.
#include "cloth/Cloth.h"

// Also sets which top-row nodes moveTiePoints drives, so with a tied top edge the driven nodes are
// exactly the pinned ones.
int32_t tieSpacing(const ClothState &cloth, int32_t nodes) {
    const int32_t divisor = cloth.tieFrequency == 2 ? 8 : cloth.tieFrequency == 3 ? 12 : 5;
    // Rounds down: 23 nodes at divisor 5 give 22 / 5 = 4.
    const int32_t spacing = (nodes - 1) / divisor;
    // Five nodes at divisor 8 give 0, and a step of 0 would keep the pinning loops from ever
    // advancing.
    return spacing < 1 ? 1 : spacing;
}

namespace {
void pin(const ClothState &cloth, ClothNode *buffer, int32_t row, int32_t column) {
    buffer[row * cloth.columns + column].w = 0.0f;
}

// The far end is pinned separately because the step may miss it: 23 columns at step 4 pin 0, 4 ..
// 20, then 22. When the step does land there, the second write changes nothing.
void pinRow(const ClothState &cloth, ClothNode *buffer, int32_t row, int32_t step) {
    for (int32_t j = 0; j < cloth.columns; j += step) pin(cloth, buffer, row, j);
    pin(cloth, buffer, row, cloth.columns - 1);
}

void pinColumn(const ClothState &cloth, ClothNode *buffer, int32_t column, int32_t step) {
    for (int32_t i = 0; i < cloth.rows; i += step) pin(cloth, buffer, i, column);
    pin(cloth, buffer, cloth.rows - 1, column);
}
}  // namespace

// Writes only the weights of one sheet, the one starting at `buffer`; positions stay as they are,
// and a second sheet needs its own call or a copy.
void applyFixation(const ClothState &cloth, uint8_t mode, ClothNode *buffer) {
    const int32_t sheetNodes = cloth.twoSheets ? cloth.sheetNodeCount : cloth.nodeCount;
    // Every weight is reset first, so pins left by an earlier mode don't survive.
    for (int32_t k = 0; k < sheetNodes; ++k) buffer[k].w = cloth.freeWeight;

    // Row 0 is the bottom edge, so the top is the last row.
    const int32_t top = cloth.rows - 1;
    const int32_t right = cloth.columns - 1;
    // A solid edge is a tied edge whose every node is a tie point.
    const int32_t across = mode >= FixationLeftSolid ? 1 : tieSpacing(cloth, cloth.columns);
    // The two spacings differ when the grid isn't square: 21 columns and 11 rows at divisor 5 give
    // 4 across and 2 down. The comparison works because the solid modes are numbered after all the
    // others.
    const int32_t down = mode >= FixationLeftSolid ? 1 : tieSpacing(cloth, cloth.rows);
    switch (mode) {
        case FixationLeftCorners:
            pin(cloth, buffer, 0, 0), pin(cloth, buffer, top, 0);
            break;
        case FixationTopCorners:
            pin(cloth, buffer, top, 0), pin(cloth, buffer, top, right);
            break;
        case FixationRightCorners:
            pin(cloth, buffer, 0, right), pin(cloth, buffer, top, right);
            break;
        case FixationBottomCorners:
            pin(cloth, buffer, 0, 0), pin(cloth, buffer, 0, right);
            break;
        case FixationAllCorners:
            pin(cloth, buffer, 0, 0), pin(cloth, buffer, 0, right);
            pin(cloth, buffer, top, 0), pin(cloth, buffer, top, right);
            break;
        case FixationLeftTied:
        case FixationLeftSolid:
            pinColumn(cloth, buffer, 0, down);
            break;
        case FixationTopTied:
        case FixationTopSolid:
            pinRow(cloth, buffer, top, across);
            break;
        case FixationRightTied:
        case FixationRightSolid:
            pinColumn(cloth, buffer, right, down);
            break;
        case FixationBottomTied:
        case FixationBottomSolid:
            pinRow(cloth, buffer, 0, across);
            break;
        case FixationAllTied:  // every edge ends in a corner, so the corners are pinned too
        case FixationAllSolid:
            pinColumn(cloth, buffer, 0, down), pinColumn(cloth, buffer, right, down);
            pinRow(cloth, buffer, 0, across), pinRow(cloth, buffer, top, across);
            break;
        default:
            break;  // "Free" and unknown modes pin nothing
    }
}
