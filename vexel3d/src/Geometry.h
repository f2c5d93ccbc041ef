// The mesh as the tiles see it: vertices projected to the screen, triangles set up for coverage
// and interpolation, and line segments for the wire modes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Camera.h"
#include "Shading.h"
#include "VecMath.h"
#include "Vexel3D.h"

namespace vexel3d {

struct ViewVertex {
    Vec3 p;  // position in the vertex frame
    Vec3 n;  // unit normal as stored, or zero when the vertex has none
    float u = 0, v = 0;
    float sx = 0, sy = 0;  // screen position, snapped to 1/256 pixel
    float scale = 0;       // nearness (Camera): the depth test keeps the larger
    Rgb colour;            // lit at the vertex, for the draft and wire modes
    bool valid = false;    // finite and not absurdly far
    bool textured = false;
};

// The screen part of a view vertex, apart: binning and the depth test of the largest meshes read
// nothing else, and four of these share a cache line.
struct ScreenVertex {
    float sx = 0, sy = 0, scale = 0;
    uint32_t valid = 0;
};

// Asks the cache for the screen vertices of `t`, a triangle some way ahead in a walk over
// triangles whose corners lie all over the mesh (the order of the back-to-front sort).
inline void prefetchCorners(const MeshTriangle &t, std::span<const ScreenVertex> screen) {
    for (int32_t c : {t.a, t.b, t.c})
        if (c >= 0 && size_t(c) < screen.size()) __builtin_prefetch(&screen[size_t(c)]);
}

// Attributes of a triangle as planes over the screen, where the parallel view makes them linear:
// plane p at screen point (x, y) is a (x - ox) + b (y - oy) + c. kDepth is the nearness.
enum Plane { kDepth, kPx, kPy, kPz, kNx, kNy, kNz, kU, kV, kRed, kGreen, kBlue, kPlanes };

// One screen triangle. Edge k is the edge opposite corner k, written from its endpoints in a fixed
// order (the upper one first) whichever triangle owns it, so that two triangles sharing an edge
// compute bit-identical edge values and every sample on it belongs to exactly one of them.
struct Triangle {
    float ax[3], ay[3];  // first endpoint of edge k
    float ex[3], ey[3];  // second minus first endpoint
    float side[3];       // +1 or -1: the sign that makes edge k positive inside
    float scale[3];      // corner nearness, for the depth test
    float invArea;       // 1 / (twice the screen area)
    int x0, y0, x1, y1;  // covered pixels, clamped to the frame, x1 and y1 exclusive
    uint32_t corner[3];  // ViewVertex indices
    float facing;        // multiplies stored normals to turn them toward the viewer
    Vec3 faceNormal;     // unit, toward the viewer
    Rgb flat;            // colour of the whole face, for "Flat"
    float ox, oy;        // origin of the planes
    float plane[kPlanes][3];
    bool textured;            // every corner carries u and v
    float uvDensity;          // area in u, v per screen pixel, for the texture level
    Vec3 tangentU, tangentV;  // unit directions of growing u and v on the surface
};

struct Segment {
    float ax, ay, bx, by;  // screen endpoints
    Rgb ca, cb;
    int x0, y0, x1, y1;  // pixels it may touch, clamped, x1 and y1 exclusive
};

struct FrameSize {
    int width = 0, height = 0;
};

// Projects vertices [begin, end) into `out`, sized as `in`, and their screen parts into `screen`
// when it is not empty; `litVertices` also lights each one (the draft and wire modes need it).
void projectVertices(std::span<const MeshVertex> in, const Camera &camera, const Lighting &lighting,
                     bool litVertices, std::span<ViewVertex> out, std::span<ScreenVertex> screen,
                     size_t begin, size_t end);

// What setting up a triangle reads besides the triangle itself.
struct TriangleSetup {
    std::span<const ViewVertex> vertices;
    std::span<const ScreenVertex> screen;  // of `vertices`, for setupCoverage
    const Lighting *lighting = nullptr;
    FrameSize frame;
    bool cullBackFaces = false;
    bool faceted = false;
};

// Sets up one triangle into `out`; false when it is not drawn (bad indices, degenerate, culled or
// off the frame), `out` then holding nothing of use.
bool setupTriangle(const MeshTriangle &in, const TriangleSetup &setup, Triangle &out);

// The part of setupTriangle that coverage and the depth test read, bit for bit as it sets them:
// the bounds, the edges, the corners' nearness and indices, invArea, the origin and the nearness
// plane. The same triangles are drawn.
bool setupCoverage(const MeshTriangle &in, const TriangleSetup &setup, Triangle &out);

// Sets up triangles [begin, end) into the same places of `out`, sized as `in`, giving those not
// drawn an empty rectangle; safe to run on parts in parallel.
void setupTriangles(std::span<const MeshTriangle> in, size_t begin, size_t end,
                    const TriangleSetup &setup, std::span<Triangle> out);

struct PixelBounds {
    int x0, y0, x1, y1;  // x1 and y1 exclusive
};
// The pixels that setupTriangles would bound the triangle by, clamped to the frame; false when it
// would not be drawn for its corners or bounds alone.
bool triangleBounds(const MeshTriangle &in, std::span<const ScreenVertex> vertices, FrameSize frame,
                    PixelBounds *out);

// The edges to draw as lines: every edge for "Wire", all but each triangle's longest for "Line"
// (a grid of quads split by diagonals shows its grid).
void buildSegments(std::span<const MeshTriangle> in, std::span<const ViewVertex> vertices,
                   bool gridOnly, float radius, FrameSize frame, std::vector<Segment> &out);

}  // namespace vexel3d
