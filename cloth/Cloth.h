// The cloth simulation's operations. Each takes the cloth it reads and writes as its first
// argument (ClothState.h), but for relaxLink and relaxTablePasses, which work on what they are
// given.
#pragma once

#include <stdint.h>

#include "ClothState.h"
#include "Vexel3D.h"

// Pinning modes 1 to 16, numbered as the "Drape fixation" choices.
typedef uint8_t FixationMode;
enum : uint8_t {
    FixationFree = 1,
    FixationLeftCorners,
    FixationTopCorners,
    FixationRightCorners,
    FixationBottomCorners,
    FixationAllCorners,
    FixationLeftTied,
    FixationTopTied,
    FixationRightTied,
    FixationBottomTied,
    FixationAllTied,
    FixationLeftSolid,
    FixationTopSolid,
    FixationRightSolid,
    FixationBottomSolid,
    FixationAllSolid,
};

// Placement and fixation.
// Spacing of the tie points along an edge of `nodes` nodes, from `tieFrequency`; at least 1.
int32_t tieSpacing(const ClothState &cloth, int32_t nodes);
void applyFixation(const ClothState &cloth, uint8_t mode, ClothNode *buffer);
void placeSingleSheet(ClothState &cloth, uint8_t mode);
void placeTwoSheets(ClothState &cloth, uint8_t mode);
// placeTwoSheets or placeSingleSheet as `twoSheets` says, then the snapshot of the placed cloth
// into `initialPositions`.
void placeCloth(ClothState &cloth, uint8_t mode);

// Stepping.
void simulationStep(ClothState &cloth);
void runSteps(ClothState &cloth, int32_t n);
void resetAndPreroll(ClothState &cloth, int32_t n);
void accumulateForces(ClothState &cloth);
// The forces on nodes [first, first + count) from the positions `now` and those of the step before.
void accumulateForcesOf(ClothState &cloth, int32_t first, int32_t count, const ClothNode *now,
                        const ClothNode *before);
void integrate(ClothState &cloth);
// The pieces of integrate: the swap of the position buffers, the motion of nodes
// [first, first + count), and the driven motion of the tie points of one sheet (0, or 1 for the
// right sheet of two).
void swapPositionBuffers(ClothState &cloth);
void integrateNodes(ClothState &cloth, int32_t first, int32_t count);
void moveTiePoints(ClothState &cloth, int32_t sheet);
void tieOffset(const ClothState &cloth, float half, int32_t j, float *d, float *e);
void relaxLinks(ClothState &cloth);
// `passes` passes of relaxLinks, reading the link table once for all of them.
void relaxLinkPasses(ClothState &cloth, int32_t passes);
// `passes` passes over `count` links from `links` on `positions` seen as floats; safe to call from
// two threads at once on tables that share no node.
void relaxTablePasses(float *positions, const ClothLink *links, int32_t count, int32_t passes);
// A table of links, relaxed beside others that share no node with it.
struct LinkTable {
    const ClothLink *links;
    int32_t count;
};
constexpr int32_t maxSpreadTables = 2;
// relaxTablePasses on each of `count` tables (at most maxSpreadTables) that share no node, with
// the same bits: the tables' runs go one index after the other, and the lanes of every run of all
// of them are spread over the step threads at once.
void relaxTablesSpread(float *positions, const LinkTable *tables, int32_t count, int32_t passes);
// One link of that pass on positions seen as floats; the pass gives the same bits as calling this
// for every link in table order.
void relaxLink(float *positions, const ClothLink &link);
void repelNeighbours(ClothState &cloth, int32_t a);
// One Gauss-Seidel sweep of repelNeighbours over every node in index order.
void repelSweep(ClothState &cloth);
// Normals of one sheet, from `current` into `normals`.
void updateNormals(ClothState &cloth);
// Normals of the sheet whose nodes start at `positions`, into `normals`.
void updateSheetNormals(const ClothState &cloth, const ClothNode *positions, ClothNode *normals);
// updateNormals for every sheet: sheet 2 with `current` and `normals` moved by `sheetStride`.
void updateAllNormals(ClothState &cloth);
// The same on the step threads, blocks of columns of each sheet at once, with the same bits.
void updateNormalsSpread(const ClothState &cloth);

// The render mesh: new page allocations that the caller releases with pageRelease. On a failed
// allocation both arrays are null and both counts 0.
void buildRenderMesh(const ClothState &cloth, int32_t *vertexCount, int32_t *triangleCount,
                     MeshTriangle **triangles, MeshVertex **vertices, uint8_t textured);
void addFaceNormal(const ClothState &cloth, const MeshTriangle &triangle, MeshVertex *vertices);
// The unit normal of the triangle a, b, d (zero when it has no area).
void faceNormalOf(const MeshVertex &a, const MeshVertex &b, const MeshVertex &d, float n[3]);
void accumulateVertexNormal(const ClothState &cloth, MeshVertex *vertices, int32_t vertex,
                            const float normal[3]);
// The two in-place smoothing passes over the vertex normals of one sheet starting at `sheet`.
void smoothSheetNormals(const ClothState &cloth, MeshVertex *sheet);
// The second of them alone, each vertex with its left and lower neighbours already smoothed.
void smoothSheetNormalsOnward(const ClothState &cloth, MeshVertex *sheet);
// v's normal averaged in place with those of two neighbours.
void averageNormalWith(MeshVertex &v, const MeshVertex &first, const MeshVertex &second);
