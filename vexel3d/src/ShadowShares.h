// The shadow map's share of the light, looked up once per draw at a lattice over each set-up
// triangle and interpolated between, instead of at every few pixels of every row it covers.
//
// The map is blurred over five texels, some thirteen pixels of the frame, so the share changes
// slowly over the surface: a lattice of points no farther apart than kSpacing pixels along the
// triangle's edges, split into small triangles and interpolated linearly over each, follows it as
// closely as the row shader's own spacing did. Lattice points are points of the triangle (its
// corners, edges and inside), where its planes are on the cloth, so no point the look-up takes
// lies off the surface in its own shadow. A triangle so large on the screen that its lattice
// would hold more than kMostDivisions along an edge keeps the map's own look-up per place.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Geometry.h"
#include "Simd.h"

class WorkerPool;

namespace vexel3d {

class ShadowMap;

class ShadowShares {
  public:
    static constexpr float kSpacing = 16.0f;
    static constexpr int kMostDivisions = 48;

    // The shares of `triangles` (set up over `vertices`; those not drawn get none) from `map`.
    void build(const ShadowMap &map, std::span<const Triangle> triangles,
               std::span<const ViewVertex> vertices, WorkerPool &pool);
    // The same on the calling thread, for the triangles of one tile.
    void build(const ShadowMap &map, std::span<const Triangle> triangles,
               std::span<const ViewVertex> vertices);

    // Whether triangle `id` has a lattice; when not, ask the map.
    bool has(uint32_t id) const { return lattices_[id].divisions > 0; }
    // A lattice of one division is a plane of the share over the triangle: a dx + b dy + c from
    // the plane origin, to clamp to [0, 1]; null when the triangle has another lattice or none.
    const float *plane(uint32_t id) const {
        return lattices_[id].divisions == 1 ? lattices_[id].plane : nullptr;
    }
    // The shares at four points (dx, dy) from triangle `id`'s plane origin (ox, oy), which has a
    // lattice. Points outside the triangle take the share of a point of its border.
    F4 at(uint32_t id, F4 dx, F4 dy) const;
    // The shares of the four triangles' points p, normals n, at pixel (x, y), lattices or not.
    F4 at4(const ShadowMap &map, std::span<const Triangle> triangles, const Triangle *const t[4],
           F4 x, F4 y, const F4 p[3], const F4 n[3]) const;

    size_t bytes() const {
        return lattices_.capacity() * sizeof(Lattice) + shares_.capacity() * sizeof(float);
    }

  private:
    // build, with run(parts, body) calling body(part) for every part in [0, parts).
    template <class Run>
    void buildWith(const ShadowMap &map, std::span<const Triangle> triangles,
                   std::span<const ViewVertex> vertices, Run &&run);

    struct Lattice {
        // Lattice coordinates s, t (corner 1's and 2's barycentric weights times `divisions`)
        // over (dx, dy) from the plane origin, which is corner 0.
        float sx = 0, sy = 0, tx = 0, ty = 0;
        uint32_t first = 0;      // index of the share at lattice point (0, 0) in shares_
        uint32_t divisions = 0;  // along each edge; 0: no lattice
        float plane[3] = {};     // with one division, the share as a plane (see plane())
    };
    std::vector<Lattice> lattices_;
    std::vector<float> shares_;  // per triangle, rows of s = 0 .. divisions, t = 0 .. divisions - s
    std::vector<uint32_t> partShares_;
};

}  // namespace vexel3d
