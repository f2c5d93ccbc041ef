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
    // A vertex as the light sees it: its place in tangents of the view's angle, known before the
    // view's width (the map's scale) is, which applies where they are read.
    struct LightPoint {
        float u = 0, v = 0;  // sideways and up over the distance along the axis
        float w = 0;         // 1 / distance along the axis; 0: behind the light
    };
    // The least and the most of a triangle's corners' v; none (low > high) when one is behind the
    // light.
    struct Reach {
        float low = std::numeric_limits<float>::infinity();
        float high = -std::numeric_limits<float>::infinity();
    };
    struct Corner {
        float x, y;  // map texels
        float w;
    };
    bool corners(const MeshTriangle &t, Corner c[3]) const;
    void sortIntoBands(std::span<const MeshTriangle> triangles, int bands, WorkerPool &pool);
    // A thread's room for one band of rows: the nearest surfaces drawn, then their exp(k depth)
    // row by row, blurred along the rows; and each row's span of texels that may differ from
    // those of an empty map.
    struct BandScratch {
        std::vector<float> drawn, line, alongRows;
        std::vector<int> spans;  // first and last texel of each row; none: first > last
    };
    // Rows [y0, y1) of the map from the triangles of band `index`, blurred along the rows into
    // band.alongRows, their spans in band.spans.
    void rasterBand(std::span<const MeshTriangle> triangles, int index, int y0, int y1,
                    BandScratch &band);
    // Rows [y0, y1) of the map from band's rows [lo, ...), blurred along the rows, down the
    // columns.
    void blurColumns(const BandScratch &band, int lo, int y0, int y1);

    int size_ = 0;
    std::vector<float> map_;            // exp(k depth) per texel, blurred
    std::vector<BandScratch> scratch_;  // per thread
    std::vector<LightPoint> points_;
    std::vector<Reach> reaches_;  // per triangle, of a mesh not sorted into bands
    std::vector<uint32_t> bandTriangles_, partCounts_, triangleBands_;  // see sortIntoBands
    std::vector<size_t> bandStart_;
    bool sorted_ = false;  // into bands, see sortIntoBands; else each band reads every triangle
    Vec3 light_, axis_, right_, up_;
    float texelsPerTangent_ = 0;        // map texels per unit of (sideways / along the axis)
    float middle_ = 0;                  // the map's middle, in texels from its edge
    float nearest_ = 0, perDepth_ = 0;  // depth d = (distance - nearest_) x perDepth_
};

}  // namespace vexel3d
