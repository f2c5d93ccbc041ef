// The cloth's shadow on itself, in high quality: a depth map of the mesh as the scene's one light
// sees it, and a filtered look-up that says how much of the light reaches a point.
//
// The map is a perspective view from the light's position toward the middle of the mesh, fitted
// to the mesh, its side half the frame's longer side. Both sides of the cloth cast shadows. It is
// an exponential shadow map: each texel keeps exp(k d) of the nearest surface's depth d (0 to 1
// over the mesh's depth range as the light sees it), blurred over 5 x 5 texels; a point at depth
// d' gets min(1, map x exp(-k d')), one bilinear look-up. A point just behind what casts the
// shadow is fully dark once it lies a twentieth of the range behind; a point on the surface the
// map saw is lit, as blurring exponentials never lowers their mean below the point's own. The
// point is first lifted along its normal by a texel and a half, more where the light grazes it,
// so that the faceted mesh's own outline does not shadow it (acne).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "Geometry.h"
#include "Simd.h"
#include "VecMath.h"

class WorkerPool;

namespace vexel3d {

class ShadowMap {
  public:
    // The box around a set of vertices: the draw gathers it while it projects them, so that the
    // map need not read every vertex once more to aim the light's view.
    struct Box {
        Vec3 low{kFar, kFar, kFar}, high{-kFar, -kFar, -kFar};
        void take(Vec3 a, Vec3 b) {
            low = {std::min(low.x, a.x), std::min(low.y, a.y), std::min(low.z, a.z)};
            high = {std::max(high.x, b.x), std::max(high.y, b.y), std::max(high.z, b.z)};
        }
        // The valid ones of vertices [begin, end).
        void take(std::span<const ViewVertex> vertices, size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
                if (vertices[i].valid) take(vertices[i].p, vertices[i].p);
        }

      private:
        static constexpr float kFar = std::numeric_limits<float>::infinity();
    };

    // Renders the map of `triangles` over `vertices` (the draw's projected ones, inside `box` the
    // valid ones) as seen from `light`, for a frame of `frameSide` pixels on its longer side.
    // Empty when nothing casts.
    void build(std::span<const MeshTriangle> triangles, std::span<const ViewVertex> vertices,
               const Box &box, Vec3 light, int frameSide, WorkerPool &pool);
    bool empty() const { return size_ == 0; }

    // The arrays that grow with the mesh (not the map, which grows with the frame): their bytes,
    // and giving them back, for a draw that keeps its memory within a bound.
    size_t meshBytes() const;
    void giveBackMeshArrays();

    // Share of the light, 0 to 1, that reaches the points p with unit normals n (any side).
    F4 visibility(const F4 p[3], const F4 n[3]) const;

  private:
    struct LightPoint {
        float x = 0, y = 0;  // map texels
        float w = 0;         // 1 / distance along the axis; 0: behind the light
    };
    bool corners(const MeshTriangle &t, const LightPoint *c[3]) const;
    void sortIntoBands(std::span<const MeshTriangle> triangles, int bands, WorkerPool &pool);
    // Rows [y0, y1) of the map from `mine` of `triangles` into `rows`, as exp(k depth), and
    // blurred along the rows into `blurred`, both of y1 - y0 rows.
    void rasterBand(std::span<const MeshTriangle> triangles, std::span<const uint32_t> mine, int y0,
                    int y1, float *rows, float *blurred);

    int size_ = 0;
    std::vector<float> map_;                   // exp(k depth) per texel, blurred
    std::vector<std::vector<float>> scratch_;  // per thread: a band's rows, drawn and blurred
    std::vector<LightPoint> points_;
    std::vector<uint32_t> bandTriangles_, partCounts_, triangleBands_;  // see sortIntoBands
    std::vector<size_t> bandStart_;
    bool wholeMeshPerBand_ = false;  // every band reads all of bandTriangles_
    Vec3 light_, axis_, right_, up_;
    float texelsPerTangent_ = 0;        // map texels per unit of (sideways / along the axis)
    float nearest_ = 0, perDepth_ = 0;  // depth d = (distance - nearest_) x perDepth_
};

}  // namespace vexel3d
