#include "ShadowShares.h"

#include <algorithm>
#include <cmath>

#include "ShadeKernel.h"
#include "ShadowMap.h"
#include "WorkerPool.h"

namespace vexel3d {
namespace {

// The most shares a draw keeps (64 MB): past it the triangles keep the map's own look-up.
constexpr size_t kMostShares = size_t(1) << 24;
// A lattice whose shares all lie this close to the plane through its corners is that plane: the
// lit and the wholly shadowed triangles, most of the cloth, and every triangle of one division.
constexpr float kFlat = 1.0f / 1024;
// A triangle no longer than this on the screen, in pixels, takes one share, at its centroid: the
// share changes little over it, and a mesh of millions of such triangles looks up a quarter as
// often as with its three corners.
constexpr float kTiny = 1.5f;

uint32_t sharesOf(uint32_t divisions) {
    return divisions == 0 ? 0 : (divisions + 1) * (divisions + 2) / 2;
}

}  // namespace

void ShadowShares::build(const ShadowMap &map, std::span<const Triangle> triangles,
                         std::span<const ViewVertex> vertices, WorkerPool &pool) {
    const int parts = start(triangles.size());
    pool.run(parts, [&](int part, int) { buildPart(map, triangles, vertices, part); });
}

void ShadowShares::build(const ShadowMap &map, std::span<const Triangle> triangles,
                         std::span<const ViewVertex> vertices) {
    const int parts = start(triangles.size());
    for (int part = 0; part < parts; ++part) buildPart(map, triangles, vertices, part);
}

int ShadowShares::start(size_t triangles) {
    lattices_.resize(triangles);
    const int parts = int((triangles + kPart - 1) / kPart);
    if (partShares_.size() < size_t(parts)) partShares_.resize(size_t(parts));
    // Each part keeps its own shares, so that one pass over the pool sets up its lattices and
    // fills them; past its share of kMostShares a part's triangles keep the map's look-up.
    budget_ = kMostShares / size_t(std::max(parts, 1));
    return parts;
}

void ShadowShares::buildPart(const ShadowMap &map, std::span<const Triangle> triangles,
                             std::span<const ViewVertex> vertices, int part) {
    const size_t begin = size_t(part) * kPart, end = std::min(begin + kPart, triangles.size());
    uint32_t sum = 0;
    for (size_t i = begin; i < end; ++i) {
        const Triangle &t = triangles[i];
        Lattice &l = lattices_[i];
        l = Lattice{};
        if (t.x0 >= t.x1 || t.y0 >= t.y1) continue;
        const ViewVertex &c0 = vertices[t.corner[0]], &c1 = vertices[t.corner[1]],
                         &c2 = vertices[t.corner[2]];
        const float d1x = c1.sx - c0.sx, d1y = c1.sy - c0.sy;
        const float d2x = c2.sx - c0.sx, d2y = c2.sy - c0.sy;
        const float longest =
            std::sqrt(std::max({d1x * d1x + d1y * d1y, d2x * d2x + d2y * d2y,
                                (d2x - d1x) * (d2x - d1x) + (d2y - d1y) * (d2y - d1y)}));
        const float divisions = std::max(1.0f, std::ceil(longest / kSpacing));
        const float det = d1x * d2y - d1y * d2x;
        if (!(divisions <= float(kMostDivisions)) || !(std::fabs(det) > 0)) continue;
        const float k = divisions / det;
        l.sx = d2y * k, l.sy = -d2x * k, l.tx = -d1y * k, l.ty = d1x * k;
        if (!std::isfinite(l.sx + l.sy + l.tx + l.ty)) continue;
        l.divisions = uint32_t(divisions);
        l.tiny = longest <= kTiny;
        l.first = sum;
        sum += l.tiny ? 1 : sharesOf(l.divisions);
    }
    std::vector<float> &values = partShares_[size_t(part)];
    if (sum > budget_) {
        for (size_t i = begin; i < end; ++i) lattices_[i].divisions = 0;
        return;
    }
    values.resize(sum);
    // Then the shares at the lattice points, four at a time through the map, the points of
    // the part's triangles one after another whichever triangle they belong to.
    struct Point {
        const Triangle *t;
        float dx, dy;  // from the plane origin
        float *share;
    } points[4];
    int filled = 0;
    auto flush = [&] {
        for (int k = filled; k < 4; ++k) points[k] = points[0];
        // Most groups lie in one triangle: its planes once for all four points.
        const bool one = points[0].t == points[3].t;
        const F4 dx(points[0].dx, points[1].dx, points[2].dx, points[3].dx);
        const F4 dy(points[0].dy, points[1].dy, points[2].dy, points[3].dy);
        auto plane = [&](int p) {
            if (one) {
                const float *c = points[0].t->plane[p];
                return F4(c[0]) * dx + F4(c[1]) * dy + F4(c[2]);
            }
            alignas(16) float v[4];
            for (int k = 0; k < 4; ++k) {
                const float *c = points[k].t->plane[p];
                v[k] = c[0] * points[k].dx + c[1] * points[k].dy + c[2];
            }
            return F4::load(v);
        };
        const F4 p[3] = {plane(kPx), plane(kPy), plane(kPz)};
        F4 n[3] = {plane(kNx), plane(kNy), plane(kNz)};
        normalize3(n);
        towardViewer(n);
        alignas(16) float out[4];
        map.visibility(p, n).store(out);
        for (int k = 0; k < filled; ++k) *points[k].share = out[k];
        filled = 0;
    };
    auto add = [&](const Triangle &t, float dx, float dy, float *share) {
        points[filled++] = {&t, dx, dy, share};
        if (filled == 4) flush();
    };
    for (size_t i = begin; i < end; ++i) {
        Lattice &l = lattices_[i];
        if (l.divisions == 0) continue;
        l.shares = values.data() + l.first;
        const Triangle &t = triangles[i];
        const ViewVertex &c0 = vertices[t.corner[0]], &c1 = vertices[t.corner[1]],
                         &c2 = vertices[t.corner[2]];
        float *shares = values.data() + l.first;
        if (l.tiny) {
            add(t, (c1.sx + c2.sx - 2 * c0.sx) / 3, (c1.sy + c2.sy - 2 * c0.sy) / 3, shares);
            continue;
        }
        const uint32_t n = l.divisions, count = sharesOf(n);
        const float step = 1.0f / float(n);
        const float d1x = (c1.sx - c0.sx) * step, d1y = (c1.sy - c0.sy) * step;
        const float d2x = (c2.sx - c0.sx) * step, d2y = (c2.sy - c0.sy) * step;
        // Lattice points (s, u) in the order of their shares. Corner 0 is the plane origin: its
        // offsets are those of the steps alone.
        for (uint32_t k = 0, s = 0, u = 0; k < count; ++k) {
            add(t, float(s) * d1x + float(u) * d2x, float(s) * d1y + float(u) * d2y, shares + k);
            if (++u > n - s) u = 0, ++s;
        }
    }
    if (filled) flush();
    for (size_t i = begin; i < end; ++i) {
        Lattice &l = lattices_[i];
        if (l.divisions == 0) continue;
        const float *shares = l.shares;
        if (l.tiny) {
            l.planar = true;
            l.plane[0] = l.plane[1] = 0, l.plane[2] = shares[0];
            continue;
        }
        // Corners 0, 1, 2 are lattice points (0, 0), (n, 0), (0, n).
        const uint32_t n = l.divisions, count = sharesOf(n);
        const float step = 1.0f / float(n);
        const float v0 = shares[0], v1 = shares[count - 1], v2 = shares[n];
        bool flat = true;
        for (uint32_t k = 0, s = 0, u = 0; k < count && flat; ++k) {
            const float plane = v0 + ((v1 - v0) * float(s) + (v2 - v0) * float(u)) * step;
            flat = std::fabs(shares[k] - plane) <= kFlat;
            if (++u > n - s) u = 0, ++s;
        }
        if (flat) {
            l.planar = true;
            l.plane[0] = ((v1 - v0) * l.sx + (v2 - v0) * l.tx) * step;
            l.plane[1] = ((v1 - v0) * l.sy + (v2 - v0) * l.ty) * step;
            l.plane[2] = v0;
        }
    }
}

F4 ShadowShares::at4(const ShadowMap &map, std::span<const Triangle> triangles,
                     const Triangle *const t[4], F4 x, F4 y, const F4 p[3], const F4 n[3]) const {
    alignas(16) float xs[4], ys[4], out[4];
    x.store(xs), y.store(ys);
    uint32_t id[4];
    bool all = true;
    for (int k = 0; k < 4; ++k) {
        id[k] = uint32_t(t[k] - triangles.data());
        all = all && has(id[k]);
    }
    if (!all) map.visibility(p, n).store(out);
    for (int k = 0; k < 4; ++k) {
        if (!has(id[k])) continue;
        const float dx = xs[k] - t[k]->ox, dy = ys[k] - t[k]->oy;
        if (const float *a = plane(id[k])) {
            out[k] = std::clamp(a[0] * dx + a[1] * dy + a[2], 0.0f, 1.0f);
            continue;
        }
        float one[4];
        at(id[k], F4(dx), F4(dy)).store(one);
        out[k] = one[0];
    }
    return F4::load(out);
}

}  // namespace vexel3d
