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
    // The same in parts of kPart triangles, for a draw that sets its triangles up in such parts:
    // start() for the number of triangles returns the parts, then buildPart() for each, on any
    // thread, once the part's triangles are set up.
    static constexpr size_t kPart = 256;
    int start(size_t triangles);
    void buildPart(const ShadowMap &map, std::span<const Triangle> triangles,
                   std::span<const ViewVertex> vertices, int part);

    // Asks for triangle `id`'s record ahead of its first use: a tile reads those of its
    // triangles, scattered over the mesh's, once each row of them.
    void prefetch(uint32_t id) const {
        const char *at = reinterpret_cast<const char *>(&lattices_[id]);
        __builtin_prefetch(at);
        __builtin_prefetch(at + sizeof(Lattice) - 1);
    }
    // Whether triangle `id` has a lattice; when not, ask the map.
    bool has(uint32_t id) const { return lattices_[id].divisions > 0; }
    // Its divisions along each edge: lattice point (s, t) is corner 0 + s / divisions of the way
    // to corner 1 + t / divisions of the way to corner 2, s + t at most divisions.
    uint32_t divisions(uint32_t id) const { return lattices_[id].divisions; }
    // The share over triangle `id` when it is a plane (as within a fraction of a step it is over
    // most): a dx + b dy + c from the plane origin, to clamp to [0, 1]; else null.
    const float *plane(uint32_t id) const {
        return lattices_[id].planar ? lattices_[id].plane : nullptr;
    }
    // The shares at four points (dx, dy) from triangle `id`'s plane origin (ox, oy), which has a
    // lattice. Points outside the triangle take the share of a point of its border.
    F4 at(uint32_t id, F4 dx, F4 dy) const;
    // The shares of the four triangles' points p, normals n, at pixel (x, y), lattices or not.
    F4 at4(const ShadowMap &map, std::span<const Triangle> triangles, const Triangle *const t[4],
           F4 x, F4 y, const F4 p[3], const F4 n[3]) const;

    size_t bytes() const {
        size_t sum = lattices_.capacity() * sizeof(Lattice);
        for (const std::vector<float> &v : partShares_) sum += v.capacity() * sizeof(float);
        return sum;
    }

  private:
    struct Lattice {
        // Lattice coordinates s, t (corner 1's and 2's barycentric weights times `divisions`)
        // over (dx, dy) from the plane origin, which is corner 0.
        float sx = 0, sy = 0, tx = 0, ty = 0;
        uint32_t first = 0;             // index of its shares in its part's
        const float *shares = nullptr;  // rows of s = 0 .. divisions, t = 0 .. divisions - s
        uint32_t divisions = 0;         // along each edge; 0: no lattice
        bool tiny = false;              // one share, at the centroid, for the whole triangle
        bool planar = false;            // the shares lie on a plane: plane[]
        float plane[3] = {};
    };
    std::vector<Lattice> lattices_;
    std::vector<std::vector<float>> partShares_;  // the lattices' shares, part by part
    size_t budget_ = 0;                           // the most shares of one part
};

inline F4 ShadowShares::at(uint32_t id, F4 dx, F4 dy) const {
    const Lattice &l = lattices_[id];
    const F4 zero(0.0f), one(1.0f), most(float(l.divisions));
    F4 s = max(zero, F4(l.sx) * dx + F4(l.sy) * dy), t = max(zero, F4(l.tx) * dx + F4(l.ty) * dy);
    // Past the far edge (outside the triangle, so rarely): back onto it toward corner 0.
    const F4 sum = s + t, over = sum > most;
    if (moveMask(over)) {
        const F4 inward = select(over, most / select(over, sum, one), one);
        s = s * inward, t = t * inward;
    }
    // The small triangle of the point: cell (i, j), its lower half (i, j), (i + 1, j), (i, j + 1)
    // or, where it has one, its upper half beside it. Indices are small whole numbers, exact in
    // float; s and t are not negative, so truncation rounds them down.
    auto whole = [](F4 x) { return F4(_mm_cvtepi32_ps(_mm_cvttps_epi32(x.v))); };
    const F4 last = most - one;
    const F4 i = min(whole(s), last), j = min(whole(t), last - i);
    const F4 fs = s - i, ft = t - j;
    const F4 upper = (fs + ft > one) & (last > i + j);
    const F4 row = i * (most + one) - i * (i - one) * F4(0.5f);
    const F4 at00 = row + j, at10 = at00 + most + one - i;
    alignas(16) int32_t a00[4], a10[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(a00), _mm_cvttps_epi32(at00.v));
    _mm_store_si128(reinterpret_cast<__m128i *>(a10), _mm_cvttps_epi32(at10.v));
    const float *v = l.shares;
    const F4 v00(v[a00[0]], v[a00[1]], v[a00[2]], v[a00[3]]);
    const F4 v01(v[a00[0] + 1], v[a00[1] + 1], v[a00[2] + 1], v[a00[3] + 1]);
    const F4 v10(v[a10[0]], v[a10[1]], v[a10[2]], v[a10[3]]);
    // (i + 1, j + 1) only where the upper half exists; elsewhere (i + 1, j), which is.
    const int m = moveMask(upper);
    auto far = [&](int k) { return v[a10[k] + ((m >> k) & 1)]; };
    const F4 v11(far(0), far(1), far(2), far(3));
    const F4 lower = v00 + (v10 - v00) * fs + (v01 - v00) * ft;
    return select(upper, v11 * (fs + ft - one) + v10 * (one - ft) + v01 * (one - fs), lower);
}

}  // namespace vexel3d
