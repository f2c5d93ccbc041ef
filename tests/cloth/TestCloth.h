// A cloth bound to buffers and a scratch the test owns, set up the way the render driver sets it
// up: fields from converted parameters, placement, the snapshot with the fixation of every sheet,
// and a reset. It goes with the test: nothing of it outlives the object.
#pragma once

#include <stdint.h>

#include <vector>

#include "cloth/Cloth.h"

struct ClothSetup {
    int32_t columns = 40;
    int32_t rows = 40;
    bool twoSheets = false;
    uint8_t fixation = FixationTopTied;
    uint8_t tieFrequency = 1;
    uint8_t motionEnabled = 0;
    uint8_t collisionMode = 1;
    uint8_t normaliseVertexNormals = 1;
    float weight = 10.0f;
    float gravity = 9.8f;
    float windForce = 0.0f;
    float windDirectionXY = 90.0f;  // degrees
    float windDirectionXZ = 0.1f;
    float accelerator = 1.0f;
    float motionSpeed = 0.0f;
    float foldingSpeed = 0.0f;
};

// The theatre's default controls, converted: 40 x 40 per half sheet, self-intersection on.
ClothSetup theatreDefaults();

class TestCloth {
  public:
    explicit TestCloth(const ClothSetup &setup);
    ~TestCloth();
    TestCloth(const TestCloth &) = delete;
    TestCloth &operator=(const TestCloth &) = delete;

    ClothState cloth = newClothState();
    ClothScratch scratch{};

    int32_t index(int32_t sheet, int32_t row, int32_t column) const;
    ClothNode &at(int32_t sheet, int32_t row, int32_t column);
    // True while nothing has written into the guard elements on either side of every buffer.
    bool guardsIntact() const;

  private:
    // positionsA, positionsB, initialPositions, forces, normals, in the order of ClothBuffers;
    // `cloth` views their middles.
    std::vector<ClothNode> nodeBuffers[5];
    std::vector<ClothLink> linkBuffer;
};
