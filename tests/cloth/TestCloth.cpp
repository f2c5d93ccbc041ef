#include "tests/cloth/TestCloth.h"

#include <math.h>

ClothSetup theatreDefaults() {
    ClothSetup setup;
    setup.twoSheets = true;
    setup.motionEnabled = 1;
    setup.collisionMode = 2;
    setup.motionSpeed = 2.5f / 1000;
    setup.foldingSpeed = 2.5f / 1000;
    return setup;
}

TestCloth::TestCloth(const ClothSetup &setup) {
    const int32_t sheets = setup.twoSheets ? 2 : 1;
    const int32_t sheetNodes = setup.columns * setup.rows;
    cloth.columns = setup.columns;
    cloth.rows = setup.rows;
    cloth.twoSheets = setup.twoSheets;
    cloth.sheetNodeCount = setup.twoSheets ? sheetNodes : 0;
    cloth.sheetStride = 4 * cloth.sheetNodeCount;
    cloth.nodeCount = sheets * sheetNodes;
    cloth.linkCount = sheets * sheetLinkCount(setup.columns, setup.rows);
    cloth.tieFrequency = setup.tieFrequency;
    cloth.motionEnabled = setup.motionEnabled;
    cloth.collisionMode = setup.collisionMode;
    cloth.normaliseVertexNormals = setup.normaliseVertexNormals;
    cloth.freeWeight = setup.weight;
    cloth.gravity = setup.gravity;
    cloth.windForce = setup.windForce;
    cloth.accelerator = setup.accelerator;
    cloth.motionSpeed = setup.motionSpeed;
    cloth.foldingSpeed = setup.foldingSpeed;
    const float a = (setup.windDirectionXY - 90) * 3.141592f / 180;
    const float b = setup.windDirectionXZ * 3.141592f / 180;
    cloth.wind[0] = 10 * cosf(a);
    cloth.wind[1] = 10 * sinf(a);
    cloth.wind[2] = 10 * sinf(b);
    cloth.renderScaleX = cloth.renderScaleY = 1.0f;

    for (auto *buffer : {&positionsA, &positionsB, &initialPositions, &forces, &normals})
        buffer->assign(cloth.nodeCount, ClothNode{});
    links.assign(cloth.linkCount, ClothLink{});
    cloth.positionsA = positionsA.data();
    cloth.positionsB = positionsB.data();
    cloth.initialPositions = initialPositions.data();
    cloth.forces = forces.data();
    cloth.normals = normals.data();
    cloth.links = links.data();

    if (setup.twoSheets)
        placeTwoSheets(setup.fixation);
    else
        placeSingleSheet(setup.fixation);
    initialPositions = positionsA;
    for (int32_t sheet = 0; sheet < sheets; ++sheet)
        applyFixation(setup.fixation, initialPositions.data() + sheet * sheetNodes);
    resetAndPreroll(0);
}

int32_t TestCloth::index(int32_t sheet, int32_t row, int32_t column) const {
    return sheet * cloth.columns * cloth.rows + row * cloth.columns + column;
}

ClothNode &TestCloth::at(int32_t sheet, int32_t row, int32_t column) {
    return cloth.current[index(sheet, row, column)];
}
