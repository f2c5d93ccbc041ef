/*
 * Sizes a cloth's record from its grid and points it at buffers owned elsewhere, so no node data
 * is allocated or copied here.
 */
#include "cloth/ClothState.h"

#include "cloth/RepulsionGrid.h"

void setGridCounts(ClothState &cloth, int32_t columns, int32_t rows, bool twoSheets) {
    cloth.columns = columns;
    cloth.rows = rows;
    const int32_t sheetNodes = columns * rows;
    const int32_t sheetLinks = sheetLinkCount(columns, rows);
    // A 3 x 3 sheet has 9 nodes and 16 links, so two sheets give 18 nodes, 32 links and a stride
    // of 36 floats.
    if (twoSheets) {
        cloth.sheetNodeCount = sheetNodes;
        cloth.sheetStride = 4 * sheetNodes;
        cloth.twoSheets = 1;
        cloth.nodeCount = 2 * sheetNodes;
        cloth.linkCount = 2 * sheetLinks;
    } else {
        // The sheet fields and `twoSheets` keep their values, so the record must not still
        // describe two sheets.
        cloth.nodeCount = sheetNodes;
        cloth.linkCount = sheetLinks;
    }
}

void bindClothBuffers(ClothState &cloth, const ClothBuffers &buffers) {
    cloth.positionsA = buffers.positionsA;
    cloth.positionsB = buffers.positionsB;
    cloth.initialPositions = buffers.initialPositions;
    cloth.forces = buffers.forces;
    cloth.normals = buffers.normals;
    cloth.links = buffers.links;
    cloth.scratch = buffers.scratch;
}

void releaseClothScratch(ClothScratch &scratch) {
    releaseRepulsionGrid(scratch.repulsion);
}
