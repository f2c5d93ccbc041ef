// Verlet integration with a fixed time step, then the driven motion of the top row's tie points.
#include "cloth/Cloth.h"

void moveTiePoints(ClothState &cloth, int32_t sheet) {
    const int32_t columns = cloth.columns;
    const int32_t step = tieSpacing(cloth, columns);
    const float half = columns / 2.0f;
    ClothNode *topRow = cloth.current + sheet * cloth.sheetNodeCount + (cloth.rows - 1) * columns;
    auto move = [&](int32_t j) {
        float d, e;
        tieOffset(cloth, half, j, &d, &e);
        // The theatre's left sheet moves against its right one.
        topRow[j].x += cloth.twoSheets && sheet == 0 ? e : d;
    };
    int32_t j = 0;
    for (; j < columns; j += step) move(j);
    // The last column is a tie column of its own unless the spacing already landed on it.
    if (j - step != columns - 1) move(columns - 1);
}

void tieOffset(const ClothState &cloth, float half, int32_t j, float *d, float *e) {
    const float s = cloth.motionSpeed;
    const float g = cloth.foldingSpeed;
    const float n = static_cast<float>(cloth.columns);
    if (g == 0.0f) {
        *d = s;
        *e = -s;
    } else if (s == 0.0f) {
        *d = -((j - half) / half) * g;
        *e = *d;
    } else if (s > 0.0f) {
        *d = s + ((n - j) / n) * g;
        *e = -s - (j / n) * g;
    } else {
        *d = s - (j / n) * g;
        *e = -s + ((n - j) / n) * g;
    }
}

void swapPositionBuffers(ClothState &cloth) {
    ClothNode *older = cloth.current;
    cloth.current = cloth.previous;
    cloth.previous = older;
}

void integrateNodes(ClothState &cloth, int32_t first, int32_t count) {
    ClothNode *next = cloth.current;  // holds x(t-1) until overwritten with x(t+1)
    const ClothNode *now = cloth.previous;
    const ClothNode *forces = cloth.forces;
    const float accelerator = cloth.accelerator;
    const float dt = 0.0025f;
    for (int32_t k = first; k < first + count; ++k) {
        const float b = now[k].w * dt * dt * accelerator;
        if (b == 0.0f) {
            next[k].x = now[k].x, next[k].y = now[k].y, next[k].z = now[k].z;
            continue;
        }
        next[k].x = 2 * now[k].x - next[k].x + b * forces[k].x;
        next[k].y = 2 * now[k].y - next[k].y + b * forces[k].y;
        next[k].z = 2 * now[k].z - next[k].z + b * forces[k].z;
    }
}

void integrate(ClothState &cloth) {
    swapPositionBuffers(cloth);
    integrateNodes(cloth, 0, cloth.nodeCount);
    if (!cloth.motionEnabled) return;
    moveTiePoints(cloth, 0);
    if (cloth.twoSheets) moveTiePoints(cloth, 1);
}
