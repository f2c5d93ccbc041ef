/*
 * Builds the cloths that the repulsion benchmarks sweep, steps them by frames, and copies out
 * their node positions so that a sweep can be repeated from the same start.
 */
#include "ClothScenes.h"

#include "cloth/Cloth.h"
#include "cloth/RepulsionPair.h"

namespace clothbench {

std::unique_ptr<TestCloth> defaultTheatre(bool selfIntersection) {
    ClothSetup setup = theatreDefaults();
    setup.collisionMode = selfIntersection ? 2 : 1;
    return std::make_unique<TestCloth>(setup);
}

void runFrames(TestCloth &cloth, int frames) {
    runSteps(cloth.cloth, 4 * frames);
}

std::unique_ptr<TestCloth> foldedSheet(int32_t columns, int32_t rows) {
    ClothSetup setup;
    setup.columns = columns;
    setup.rows = rows;
    setup.fixation = FixationFree;
    setup.collisionMode = 2;
    auto sheet = std::make_unique<TestCloth>(setup);
    const float sx = sheet->cloth.clothExtent / float(columns - 1);
    const float sy = sheet->cloth.clothExtent / float(rows - 1);
    const float r = repulsionRadius(sheet->cloth).r;
    const float layerLength = 8.0f * sy;
    // The fixed seed gives every call the same sheet; it must not be zero, a state xorshift never
    // leaves.
    std::uint32_t state = 12345;
    auto jitter = [&state] {  // in [-0.5, 0.5)
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state >> 8) / 16777216.0f - 0.5f;
    };
    for (int32_t i = 0; i < rows; ++i) {
        const float t = float(i) * sy;
        const int32_t layer = int32_t(t / layerLength);
        const float along = t - float(layer) * layerLength;
        for (int32_t j = 0; j < columns; ++j) {
            ClothNode &n = sheet->at(0, i, j);
            n.x = float(j) * sx + 0.3f * sx * jitter();
            // Odd layers run back down: row 10 has t = 10 sy, so layer 1 and along = 2 sy, giving
            // y = 6 sy before jitter.
            n.y = (layer % 2 == 0 ? along : layerLength - along) + 0.3f * sy * jitter();
            // Jitter shifts z by at most 0.15 r, so adjacent layers stay between 0.3 r and 0.9 r
            // apart.
            n.z = float(layer) * 0.6f * r + 0.3f * r * jitter();
        }
    }
    return sheet;
}

std::vector<ClothNode> currentNodes(const TestCloth &cloth) {
    const ClothState &c = cloth.cloth;
    return std::vector<ClothNode>(c.current, c.current + c.nodeCount);
}

}  // namespace clothbench
