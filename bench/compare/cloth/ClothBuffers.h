// The buffers of one simulation held in vectors, for benchmarks that run the cloth
// outside a render, and the layout fields that size them.
#pragma once

#include <stdint.h>

#include <vector>

#include "cloth/ClothState.h"

inline void setClothLayout(int32_t columns, int32_t rows, bool twoSheets) {
    cloth.columns = columns;
    cloth.rows = rows;
    cloth.twoSheets = twoSheets;
    cloth.sheetNodeCount = twoSheets ? columns * rows : 0;
    cloth.sheetStride = 4 * cloth.sheetNodeCount;
    cloth.nodeCount = (twoSheets ? 2 : 1) * columns * rows;
    cloth.linkCount = (twoSheets ? 2 : 1) * sheetLinkCount(columns, rows);
}

struct ClothBuffers {
    std::vector<ClothNode> forces, normals, initial, a, b;
    std::vector<ClothLink> links;
    bool currentIsA = true;

    // Zeroed buffers for the layout in `cloth`, bound with `current` at A.
    void allocate() {
        const size_t n = static_cast<size_t>(cloth.nodeCount);
        for (auto *buffer : {&forces, &normals, &initial, &a, &b}) buffer->assign(n, ClothNode{});
        links.assign(static_cast<size_t>(cloth.linkCount), ClothLink{});
        currentIsA = true;
        bind();
    }

    // The views of `cloth`, with `current` where the last unbind found it.
    void bind() {
        cloth.forces = forces.data();
        cloth.normals = normals.data();
        cloth.initialPositions = initial.data();
        cloth.positionsA = a.data();
        cloth.positionsB = b.data();
        cloth.links = links.data();
        cloth.current = currentIsA ? cloth.positionsA : cloth.positionsB;
        cloth.previous = currentIsA ? cloth.positionsB : cloth.positionsA;
    }

    void unbind() { currentIsA = cloth.current == cloth.positionsA; }
};
