// Neighbour repulsion: a free node is pushed one radius away from every node that has come closer
// than that, unless the two lie within four rows and four columns of each other on the grid. This
// is the all-pairs reference; a faster sweep must reproduce it bit for bit.
#include <math.h>

#include "cloth/Cloth.h"
#include "cloth/RepulsionPair.h"

void repelNeighbours(ClothState &cloth, int32_t a) {
    const RepulsionRadius radius = repulsionRadius(cloth);
    const float r = radius.r, r2 = radius.r2;
    const RepulsionGridCoord at = repulsionGridCoord(cloth, a);
    ClothNode &node = cloth.current[a];
    if (node.w == 0.0f) return;

    const ClothNode *p = cloth.current;
    RepulsionGridCoord walk{0, 0};  // grid cell of index i within its sheet's rows, walked
    for (int32_t i = 0; i < cloth.nodeCount; ++i) {
        RepulsionGridCoord other = walk;
        if (cloth.twoSheets && i >= cloth.sheetNodeCount) other.column += cloth.columns;
        if (++walk.column == cloth.columns) walk.column = 0, ++walk.row;
        if (insideWindow(at, other)) continue;
        float dx = node.x - p[i].x;
        float dy = node.y - p[i].y;
        float dz = node.z - p[i].z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (!(d2 < r2)) continue;
        const float dist = static_cast<float>(sqrt(static_cast<double>(d2)));
        const float push = r - dist;
        if (dist > 0.0001f) dx = dx / dist, dy = dy / dist, dz = dz / dist;
        node.x = node.x + push * dx;
        node.y = node.y + push * dy;
        node.z = node.z + push * dz;
    }
}

void repelSweep(ClothState &cloth) {
    for (int32_t a = 0; a < cloth.nodeCount; ++a) repelNeighbours(cloth, a);
}
