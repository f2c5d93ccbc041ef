// Simulation normals: shaped for the cloth's response to wind, not for shading. Face vectors are
// scaled by their L1 norm, the left edge is tilted up and toward +z, and the rest of the sheet is a
// running average carried over from the bottom and left edges.
#include <math.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "cloth/Cloth.h"
#include "cloth/StepThreads.h"

namespace {
struct Vec3 {
    float x, y, z;
};

void store(ClothNode &n, Vec3 v) {
    n.x = v.x, n.y = v.y, n.z = v.z;
}

// (a - b) x (d - b)
Vec3 faceVector(Vec3 a, Vec3 b, Vec3 d) {
    const Vec3 u{a.x - b.x, a.y - b.y, a.z - b.z};
    const Vec3 v{d.x - b.x, d.y - b.y, d.z - b.z};
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

// A zero vector (three nodes on one line) stays zero instead of becoming 0/0, which would spread
// through every later node of the sweep.
Vec3 scaledByL1(Vec3 n) {
    const float l1 = fabsf(n.x) + fabsf(n.y) + fabsf(n.z);
    if (l1 == 0.0f) return n;
    return {n.x / l1, n.y / l1, n.z / l1};
}

// The cosine of a float angle, rounded to float. cosf of the C libraries differs in the last bit
// between targets for some angles; rounding the double cosine agrees on both for the angles below
// pi/3 used here, so a simulation steps identically on Linux and Windows.
float cosine(float a) {
    return static_cast<float>(cos(static_cast<double>(a)));
}
Vec3 positionAt(const ClothState &cloth, const ClothNode *positions, int32_t i, int32_t j) {
    const ClothNode &p = positions[i * cloth.columns + j];
    return Vec3{p.x, p.y, p.z};
}

// The bottom row, the left edge and the corner above it.
void edgeNormals(const ClothState &cloth, const ClothNode *positions, ClothNode *normals) {
    const int32_t rows = cloth.rows;
    const int32_t columns = cloth.columns;
    auto position = [&](int32_t i, int32_t j) { return positionAt(cloth, positions, i, j); };
    auto normalAt = [=](int32_t i, int32_t j) -> ClothNode & { return normals[i * columns + j]; };

    for (int32_t j = 0; j + 1 < columns; ++j)
        store(normalAt(0, j),
              scaledByL1(faceVector(position(0, j), position(0, j + 1), position(1, j))));
    ClothNode &lastOfBottom = normalAt(0, columns - 1);
    const ClothNode &beforeLast = normalAt(0, columns - 2);
    lastOfBottom.x = beforeLast.x, lastOfBottom.y = beforeLast.y, lastOfBottom.z = beforeLast.z;

    // The decimal constant's quotient, rounded once to float.
    const float q = static_cast<float>(3.141592 / (3 * rows));
    for (int32_t i = 0; i + 1 < rows; ++i) {
        const float a = i * q;
        Vec3 n = faceVector(position(i, 0), position(i, 1), position(i + 1, 0));
        n.z = n.z + 0.5f * cosine(a);
        n.y = n.y - 0.5f * cosine(a / 2);
        store(normalAt(i, 0), scaledByL1(n));
    }
    const ClothNode &belowCorner = normalAt(rows - 2, 0);
    store(normalAt(rows - 1, 0),
          {belowCorner.x + 0.25f, belowCorner.y - 0.25f, belowCorner.z - 0.25f});
}

// Columns [first, end) of row i of the running average, with row i - 1 and column first - 1 of
// row i done.
void averageRowPart(const ClothState &cloth, const ClothNode *positions, ClothNode *normals,
                    int32_t i, int32_t first, int32_t end) {
    auto position = [&](int32_t r, int32_t j) { return positionAt(cloth, positions, r, j); };
    const ClothNode *below = normals + (i - 1) * cloth.columns;
    ClothNode *row = normals + i * cloth.columns;
    for (int32_t j = first; j < end; ++j) {
        const Vec3 n =
            scaledByL1(faceVector(position(i, j), position(i, j - 1), position(i - 1, j)));
        row[j].x = (n.x + below[j].x + row[j - 1].x) / 3;
        row[j].y = (n.y + below[j].y + row[j - 1].y) / 3;
        row[j].z = (n.z + below[j].z + row[j - 1].z) / 3;
    }
}

// The normals of every sheet as a wavefront over blocks of columns: block k takes row i once
// block k - 1 has done it, so every node averages what it does one row after another. The step
// threads claim tasks in increasing order, so a block only waits on one already running.
constexpr int32_t maxNormalBlocks = 4;

struct NormalWave {
    const ClothState *cloth;
    int32_t blocks;
    std::atomic<int32_t> rowsDone[2 * maxNormalBlocks];  // rows of the running average done
};

void normalBlockTask(void *context, int32_t task) {
    NormalWave &wave = *static_cast<NormalWave *>(context);
    const ClothState &cloth = *wave.cloth;
    const int32_t sheet = task / wave.blocks, block = task % wave.blocks;
    const ClothNode *positions = cloth.current + sheet * cloth.sheetNodeCount;
    ClothNode *normals = cloth.normals + sheet * cloth.sheetNodeCount;
    const int64_t inner = cloth.columns - 1;
    const int32_t first = 1 + static_cast<int32_t>(inner * block / wave.blocks);
    const int32_t end = 1 + static_cast<int32_t>(inner * (block + 1) / wave.blocks);
    if (block == 0) edgeNormals(cloth, positions, normals);
    for (int32_t i = 1; i < cloth.rows; ++i) {
        if (block > 0) {
            const std::atomic<int32_t> &left = wave.rowsDone[task - 1];
            for (int spins = 0; left.load(std::memory_order_acquire) < i; ++spins) {
                if (spins > 64) std::this_thread::yield();
            }
        }
        averageRowPart(cloth, positions, normals, i, first, end);
        wave.rowsDone[task].store(i, std::memory_order_release);
    }
}
}  // namespace

void updateSheetNormals(const ClothState &cloth, const ClothNode *positions, ClothNode *normals) {
    edgeNormals(cloth, positions, normals);
    for (int32_t i = 1; i < cloth.rows; ++i)
        averageRowPart(cloth, positions, normals, i, 1, cloth.columns);
}

void updateNormalsSpread(const ClothState &cloth) {
    const int32_t sheets = cloth.twoSheets ? 2 : 1;
    NormalWave wave;
    wave.cloth = &cloth;
    wave.blocks = std::clamp(stepThreadCount() / sheets, 1, maxNormalBlocks);
    for (std::atomic<int32_t> &done : wave.rowsDone) done.store(0, std::memory_order_relaxed);
    runStepTasks(sheets * wave.blocks, normalBlockTask, &wave);
}

void updateNormals(ClothState &cloth) {
    updateSheetNormals(cloth, cloth.current, cloth.normals);
}

void updateAllNormals(ClothState &cloth) {
    updateNormals(cloth);
    if (!cloth.twoSheets) return;
    const int32_t second = cloth.sheetNodeCount;
    updateSheetNormals(cloth, cloth.current + second, cloth.normals + second);
}
