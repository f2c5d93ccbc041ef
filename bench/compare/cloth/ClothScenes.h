// Cloths for the repulsion measurements: the default theatre as the render driver sets it up,
// and an accordion-folded sheet of any size whose layers lie closer than the repulsion radius.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/cloth/TestCloth.h"

namespace clothbench {

// The theatre with every control at its default and "Check self intersection" as given, placed
// and reset to frame 0.
std::unique_ptr<TestCloth> defaultTheatre(bool selfIntersection);

// Frames of four steps, as the render driver continues a sequence.
void runFrames(TestCloth &cloth, int frames);

// One sheet of columns x rows nodes folded along its rows into layers 0.6 radii apart, jittered:
// every node is near nodes of the next layer, outside its grid window.
std::unique_ptr<TestCloth> foldedSheet(int32_t columns, int32_t rows);

// The positions of `current`, to start repeated sweeps from.
std::vector<ClothNode> currentNodes(const TestCloth &cloth);

}  // namespace clothbench
