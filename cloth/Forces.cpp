// The force on every node: gravity, wind along the node's normal, and air resistance against the
// last step's motion across the surface.
#include "cloth/Cloth.h"

// Must run before integrate swaps the buffers, while `current` still holds the newest positions
// and `previous` those one step older.
void accumulateForces(ClothState &cloth) {
    accumulateForcesOf(cloth, 0, cloth.nodeCount, cloth.current, cloth.previous);
}

// Node k reads and writes only index k, so disjoint ranges don't affect each other.
void accumulateForcesOf(ClothState &cloth, int32_t first, int32_t count, const ClothNode *now,
                        const ClothNode *before) {
    const float wx = cloth.windForce * cloth.wind[0];
    const float wy = cloth.windForce * cloth.wind[1];
    const float wz = cloth.windForce * cloth.wind[2];
    const float down = 2 * cloth.gravity;
    const ClothNode *normals = cloth.normals;
    ClothNode *forces = cloth.forces;
    for (int32_t k = first; k < first + count; ++k) {
        const ClothNode &n = normals[k];
        // The normal enters twice, here and in the products below, so flipping it leaves the force
        // unchanged.
        const float wind = wx * n.x + wy * n.y + wz * n.z;
        float fx = 0.0f + wind * n.x;
        float fy = down + wind * n.y;
        float fz = 0.0f + wind * n.z;
        // Old minus new position makes this oppose the motion: a step of 0.01 along the normal
        // gives -0.8. Sliding within the surface gives none.
        const float resistance =
            80 * ((before[k].x - now[k].x) * n.x + (before[k].y - now[k].y) * n.y +
                  (before[k].z - now[k].z) * n.z);
        forces[k].x = fx + resistance * n.x;
        forces[k].y = fy + resistance * n.y;
        forces[k].z = fz + resistance * n.z;
    }
}
