// The cloth's whole state: the record through which every cloth routine communicates, the
// elements of its buffers, and the scratch its neighbour repulsion keeps between steps.
//
// There is one cloth per sequence. The sequence record (host/SequenceState.h) owns the node
// buffers, the link table and a ClothScratch; each render fills a ClothState from the controls,
// binds those as its views and passes it to every routine. Nothing of the cloth lives in module
// variables, so two sequences may step on two threads at once.
//
// Grid convention: a sheet is `columns` x `rows` nodes; node (i, j) is row i, column j, index
// i * columns + j. Row 0 is the bottom edge, +y points down (gravity acts along +y), z is depth.
// With two sheets, the nodes of sheet 2 (the right half) follow those of sheet 1 in every buffer.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct ClothState;

struct ClothNode {
    float x, y, z;
    float w;  // mobility weight (an inverse mass): 0 pins the node
};
static_assert(sizeof(ClothNode) == 16, "ClothNode is four floats");

struct ClothLink {
    int32_t first;   // element offset of the first end in a position buffer seen as floats
    int32_t second;  // element offset of the second end
    float restLength;
};
static_assert(sizeof(ClothLink) == 12 && offsetof(ClothLink, restLength) == 8,
              "ClothLink is two offsets and a length");

// A node's place on the grid for the repulsion's window test. Sheet 2 is shifted by one sheet in
// both directions (its rows follow from the index over all sheets), so the two sheets share only
// one corner.
struct RepulsionGridCoord {
    int32_t row;
    int32_t column;
};

// One bucket of the repulsion's spatial hash: where its nodes start in `entries` (they end where
// the next bucket's nodes start), and the chain of nodes that moved into it during the sweep.
struct RepulsionBucket {
    int32_t start;
    int32_t movedHead;
};

// A node's position as the hash holds it, beside its index, so that a gather reads a bucket's
// nodes in a row. The copy always equals the node's position in `current`.
struct RepulsionEntry {
    float x, y, z;
    int32_t node;
};

// The repulsion's scratch memory: one page allocation, kept between steps and grown only when the
// node count grows; releaseRepulsionGrid gives it back. The arrays are views into `pages`.
struct RepulsionGrid {
    void *pages;
    size_t bytes;
    int32_t nodeCapacity;
    int32_t candidateCapacity;
    int32_t movedCapacity;
    int32_t movedCount;
    uint32_t hashes;      // counts the times the nodes were hashed, so that a list knows its hash
    uint32_t bucketMask;  // bucket count - 1; the count is a power of two
    RepulsionBucket *buckets;  // bucketMask + 2: the last one only ends the entries
    RepulsionEntry *entries;   // every node with finite coordinates, grouped by bucket
    int32_t *slot;             // per node: its entry; -1 - k when it is moved entry k
    RepulsionEntry *moved;     // nodes that left their bucket during this sweep, in new buckets
    int32_t *movedNext;        // the next moved entry of the same bucket, -1 at the end
    RepulsionGridCoord *grid;  // per node: the coordinates of the grid window test
    RepulsionEntry *found;     // what one gather reads out of the hash, candidateCapacity long
    // The nodes near the current run, one array per field so that four are tested at once;
    // candidateCapacity long and three more for the lanes past the end.
    float *blockX, *blockY, *blockZ;
    int32_t *blockNode, *blockRow, *blockColumn;
    int32_t *candidates;
    // Candidates one gather may collect; a node whose neighbourhood holds more is tested against
    // every later node instead. Read when the scratch is allocated; 0 stands for 4096.
    int32_t candidateLimit;
    // The near-pair list of the listed sweep (RepulsionList.h) lives here too, so that all the
    // repulsion keeps between steps is one allocation.
    uint32_t generation;   // counts allocations, so that a list knows the scratch it was built in
    int32_t pairsPerNode;  // list entries per node; read when the scratch is allocated; 0 for 32
    int32_t pairCapacity;
    // Per node: its position when the list was built, and in w the distance to its nearest
    // listed node then (for a build without lists, to its nearest node outside its window, at
    // most the reach of the build).
    ClothNode *built;
    int32_t *listFirst;  // per node and one more: where its list starts in `listNear`
    int32_t *listNear;   // every node's list, in node order
    // Arrays of the hash that other work takes over while they are not in use, under names of
    // their own: the list build keeps the packed grid coordinates of every entry, and then per
    // node the count of nodes below it that listed it, in the memory of `slot`; the listed sweep,
    // which reads the entries and buckets of the build's hash, keeps there per node whether it
    // may meet an escaped node (RepulsionList.h), and the escaped nodes in that of `movedNext`.
    int32_t *entryKeys;
    int32_t *listedBelow;
    uint8_t *nearEscaped;
    int32_t *escaped;
};

// What the near-pair list in the scratch was built for, and what the sweeps did.
struct RepulsionList {
    // The cloth and the scratch the list was built for, and the hashing of the build; any
    // difference makes it stale.
    bool valid;
    uint32_t generation, hash;
    int32_t nodeCount, columns, rows, sheetNodeCount;
    uint8_t twoSheets;
    float radius;
    int32_t escapedCount;  // nodes of this sweep past the bound, in `escaped`
    // Sweeps left that go to the hashed sweep without trying a build, after one failed.
    int32_t pause;
    // Whether the build listed the near pairs; without them it measured each node's nearest
    // distance alone, and every turn not skipped gathers from the hash.
    bool lists;
    int32_t sweepsOnBuild;   // sweeps over the build, its own included
    int32_t listlessBuilds;  // builds left to make without lists

    // The displacement every node shares since the build, as this sweep measures it, and the
    // square of the largest displacement of any node from it.
    float shift[3];
    float reach2;
    // For the benchmarks and tests; keptSweeps went over a build made in an earlier sweep,
    // listlessBuildsMade are the builds without lists, escapedNodes counts the nodes pushed past
    // the bound, finishedSweeps the sweeps the hashed sweep finished after too many of them, and
    // in spilledBuilds a range's share of the list was full, so the caller listed the rest.
    int64_t sweeps, builds, keptSweeps, listlessBuildsMade, escapedNodes, finishedSweeps,
        hashedSweeps, spilledBuilds;
};

constexpr int32_t repulsionListBuildTasks = 64;

// What one build of the near-pair list shares between its tasks: read-only while they run, but
// for each task's own results.
struct RepulsionListBuild {
    const ClothNode *nodes;
    const int32_t *keys;  // per entry of the hash, the packed grid coordinates of its node
    float margin, rb2, inverseCell;
    int32_t nodeCount, tasks;
    // Per task: its nodes start at first[t], its share of `listNear` at share[t].
    int32_t first[repulsionListBuildTasks + 1];
    int32_t share[repulsionListBuildTasks + 1];
    // Per task, once done: the node it stopped at (its range's end when all fit), and the end of
    // what it wrote.
    int32_t stoppedAt[repulsionListBuildTasks];
    int32_t written[repulsionListBuildTasks];
    // The cloth being listed, for the tasks.
    const ClothState *cloth;
};

// What a cloth keeps between steps besides its buffers. All zero is a valid start.
struct ClothScratch {
    RepulsionGrid repulsion;
    RepulsionList nearPairs;
    RepulsionListBuild listBuild;
};

struct ClothState {
    int32_t columns;
    int32_t rows;
    int32_t sheetNodeCount;  // nodes per sheet (two sheets only)
    int32_t sheetStride;     // 4 * sheetNodeCount: float offset of sheet 2 (two sheets only)
    int32_t nodeCount;
    int32_t linkCount;
    float clothExtent;  // side of the square the placed cloth spans
    float freeWeight;
    float accelerator;
    float gravity;
    float wind[3];
    float windForce;
    uint8_t tieFrequency;
    uint8_t motionEnabled;
    float motionSpeed;
    float foldingSpeed;
    uint8_t collisionMode;  // 2: neighbour repulsion after relaxation
    uint8_t twoSheets;
    // Vertex normals of the render mesh: 1 renormalises each running average (theatre, tableau),
    // 0 keeps the plain average (drape).
    uint8_t normaliseVertexNormals;
    ClothNode *forces;
    ClothNode *normals;
    ClothNode *positionsA;
    ClothNode *positionsB;
    ClothNode *initialPositions;
    ClothNode *current;
    ClothNode *previous;
    ClothLink *links;
    float renderScaleX;
    float renderScaleY;
    // The sequence's scratch; without one the repulsion takes the all-pairs sweep.
    ClothScratch *scratch;
};

// A record as a render starts it: the extent, which never changes, the switches off, no views.
inline ClothState newClothState() {
    ClothState state{};
    state.clothExtent = 5.0f;
    state.tieFrequency = 1;
    state.normaliseVertexNormals = 1;
    return state;
}

// Links of one sheet: one per horizontal pair, one per vertical pair, one diagonal per cell.
inline int32_t sheetLinkCount(int32_t columns, int32_t rows) {
    return (columns - 1) * rows + (rows - 1) * columns + (columns - 1) * (rows - 1);
}

// The buffers a cloth works in, owned by whatever keeps the cloth between renders.
struct ClothBuffers {
    ClothNode *positionsA, *positionsB, *initialPositions, *forces, *normals;
    ClothLink *links;
    ClothScratch *scratch;
};

// Binds the buffers as the views of the same names.
void bindClothBuffers(ClothState &cloth, const ClothBuffers &buffers);

// Writes `columns`, `rows`, the counts and, for two sheets, the sheet counts and `twoSheets`.
void setGridCounts(ClothState &cloth, int32_t columns, int32_t rows, bool twoSheets);

// Gives back the repulsion's scratch memory; the counts and settings stay.
void releaseClothScratch(ClothScratch &scratch);
