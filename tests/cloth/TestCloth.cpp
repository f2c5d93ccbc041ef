/*
 * Builds a ready-to-step cloth in memory that the test object owns, with marker elements around
 * each node and link buffer. The constructor fixes the counts first, since they size the buffers,
 * then binds the buffers, places the sheets, pins nodes in the snapshot and resets from it. Tests
 * then step `cloth` directly and can ask at any time whether the markers are still whole.
 */
#include "tests/cloth/TestCloth.h"

#include <math.h>
#include <string.h>

namespace {
constexpr int32_t kGuard = 8;
// Each buffer has guards of its own, so a copy that overruns into the next guard shows too.
ClothNode nodeGuard(int buffer) {
    return ClothNode{-123.5f, 456.25f, -789.0f, buffer + 0.125f};
}
const ClothLink kLinkGuard{-77, 99, -0.5f};

bool same(const ClothNode &a, const ClothNode &b) {
    return memcmp(&a, &b, sizeof a) == 0;
}
bool same(const ClothLink &a, const ClothLink &b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

template <typename T>
bool guarded(const std::vector<T> &buffer, const T &guard) {
    // The size without both guards. For 1600 nodes the buffer holds 1616 elements, and the rear
    // guard starts at element 1608.
    const size_t inner = buffer.size() - 2 * kGuard;
    for (int32_t g = 0; g < kGuard; ++g)
        if (!same(buffer[g], guard) || !same(buffer[kGuard + inner + g], guard)) return false;
    return true;
}
}  // namespace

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
    setGridCounts(cloth, setup.columns, setup.rows, setup.twoSheets);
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
    // Angles are turned from degrees to radians. The default 90 becomes 0 here, so the wind blows
    // along x with length 10 and has almost no z part.
    const float a = (setup.windDirectionXY - 90) * 3.141592f / 180;
    const float b = setup.windDirectionXZ * 3.141592f / 180;
    cloth.wind[0] = 10 * cosf(a);
    cloth.wind[1] = 10 * sinf(a);
    cloth.wind[2] = 10 * sinf(b);
    cloth.renderScaleX = cloth.renderScaleY = 1.0f;

    ClothNode *views[5];
    for (int b = 0; b < 5; ++b) {
        std::vector<ClothNode> &buffer = nodeBuffers[b];
        buffer.assign(cloth.nodeCount + 2 * kGuard, ClothNode{});
        for (int32_t g = 0; g < kGuard; ++g)
            buffer[g] = buffer[kGuard + cloth.nodeCount + g] = nodeGuard(b);
        // The cloth sees only the middle of the vector. These pointers stay valid as long as the
        // vectors are not resized.
        views[b] = buffer.data() + kGuard;
    }
    linkBuffer.assign(cloth.linkCount + 2 * kGuard, ClothLink{});
    for (int32_t g = 0; g < kGuard; ++g)
        linkBuffer[g] = linkBuffer[kGuard + cloth.linkCount + g] = kLinkGuard;
    bindClothBuffers(cloth, {views[0], views[1], views[2], views[3], views[4],
                             linkBuffer.data() + kGuard, &scratch});

    // The order matters: the reset copies the snapshot, weights included, into both position
    // buffers, so nodes pinned after it would still be stepped as free.
    placeCloth(cloth, setup.fixation);
    const int32_t sheets = setup.twoSheets ? 2 : 1;
    for (int32_t sheet = 0; sheet < sheets; ++sheet)
        applyFixation(cloth, setup.fixation,
                      cloth.initialPositions + sheet * setup.columns * setup.rows);
    resetAndPreroll(cloth, 0);
}

TestCloth::~TestCloth() {
    releaseClothScratch(scratch);
}

int32_t TestCloth::index(int32_t sheet, int32_t row, int32_t column) const {
    // Sheets follow one another, each row by row: sheet 1, row 2, column 3 of a 40 x 40 cloth is
    // 1600 + 80 + 3 = 1683.
    return sheet * cloth.columns * cloth.rows + row * cloth.columns + column;
}

ClothNode &TestCloth::at(int32_t sheet, int32_t row, int32_t column) {
    // The reference is into the buffer that is current now; after one more step that buffer holds
    // the previous positions.
    return cloth.current[index(sheet, row, column)];
}

bool TestCloth::guardsIntact() const {
    for (int b = 0; b < 5; ++b)
        if (!guarded(nodeBuffers[b], nodeGuard(b))) return false;
    return guarded(linkBuffer, kLinkGuard);
}
