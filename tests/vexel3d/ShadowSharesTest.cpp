// The shadow's shares of the light at a lattice over each triangle: the look-up the map gives at
// every lattice point, and between the points the straight blend of the small triangle's corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "WorkerPool.h"
#include "tests/vexel3d/support/Scenes.h"
#include "vexel3d/src/Camera.h"
#include "vexel3d/src/Geometry.h"
#include "vexel3d/src/ShadeKernel.h"
#include "vexel3d/src/ShadowMap.h"
#include "vexel3d/src/ShadowShares.h"

namespace {

using namespace vexel3d;

float lane0(F4 v) {
    float a[4];
    v.store(a);
    return a[0];
}

// The map's own look-up at (dx, dy) from the triangle's plane origin, as the row shader takes it.
float mapShare(const ShadowMap &map, const Triangle &t, float dx, float dy) {
    auto plane = [&](int p) {
        return F4(t.plane[p][0]) * F4(dx) + F4(t.plane[p][1]) * F4(dy) + F4(t.plane[p][2]);
    };
    const F4 p[3] = {plane(kPx), plane(kPy), plane(kPz)};
    F4 n[3] = {plane(kNx), plane(kNy), plane(kNz)};
    normalize3(n);
    towardViewer(n);
    return lane0(map.visibility(p, n));
}

float sharesAt(const ShadowShares &shares, uint32_t id, float dx, float dy) {
    if (const float *a = shares.plane(id))
        return std::clamp(a[0] * dx + a[1] * dy + a[2], 0.f, 1.f);
    return lane0(shares.at(id, F4(dx), F4(dy)));
}

// What one draw's shares hold: lattices, those that are no plane, planes that slope, lattices
// across the edge of a shadow.
struct Counts {
    int lattices = 0, curved = 0, sloped = 0, partly = 0;
};

// Checks every lattice of the theatre in `columns` x `rows` quads with deep folds, lit from the
// right, against the map.
Counts checkTheatre(int columns, int rows) {
    constexpr int kW = 480, kH = 270;
    const vxtest::Mesh mesh = vxtest::theatreMesh(kW, kH, columns, rows, 0.3f, 3);
    const SceneLight light = vxtest::defaultLight();
    const Lighting lighting = makeLighting(nullptr, &light);
    const Camera camera = makeCamera(kW / 2, kH / 2, mesh.vertices);
    std::vector<ViewVertex> vertices(mesh.vertices.size());
    std::vector<ScreenVertex> screen(mesh.vertices.size());
    projectVertices(mesh.vertices, camera, lighting, false, vertices, screen, 0, vertices.size());
    const TriangleSetup setup{vertices, screen, &lighting, {kW, kH}, false, false};
    std::vector<Triangle> triangles(mesh.triangles.size());
    setupTriangles(mesh.triangles, 0, triangles.size(), setup, triangles);
    WorkerPool pool("VEXEL3D_TEST_THREADS", 4);
    ShadowMap map;
    ShadowMap::Box box;
    box.take(vertices, 0, vertices.size());
    map.build(mesh.triangles, vertices, box, lighting.lightPosition, kW, pool);
    Counts counts;
    EXPECT_FALSE(map.empty());
    if (map.empty()) return counts;
    ShadowShares shares;
    shares.build(map, triangles, vertices, pool);

    for (uint32_t id = 0; id < triangles.size(); ++id) {
        const Triangle &t = triangles[id];
        if (t.x0 >= t.x1 || !shares.has(id)) continue;
        ++counts.lattices;
        const uint32_t n = shares.divisions(id);
        const ViewVertex &c0 = vertices[t.corner[0]], &c1 = vertices[t.corner[1]],
                         &c2 = vertices[t.corner[2]];
        // Lattice point (s, u) as an offset from the plane origin, corner 0.
        auto offset = [&](float s, float u, float &dx, float &dy) {
            dx = ((c1.sx - c0.sx) * s + (c2.sx - c0.sx) * u) / float(n);
            dy = ((c1.sy - c0.sy) * s + (c2.sy - c0.sy) * u) / float(n);
        };
        // A plane stands for shares within a fraction of a step of it.
        const float tolerance = shares.plane(id) ? 2.0f / 1024 : 1e-5f;
        const float *plane = shares.plane(id);
        counts.curved += plane == nullptr;
        counts.sloped += plane && std::fabs(plane[0]) + std::fabs(plane[1]) > 1e-3f;
        float low = 1, high = 0;
        for (uint32_t s = 0; s <= n; ++s)
            for (uint32_t u = 0; s + u <= n; ++u) {
                float dx, dy;
                offset(float(s), float(u), dx, dy);
                const float want = mapShare(map, t, dx, dy);
                low = std::min(low, want), high = std::max(high, want);
                EXPECT_NEAR(sharesAt(shares, id, dx, dy), want, tolerance)
                    << "triangle " << id << " point " << s << "," << u << " of " << n;
            }
        counts.partly += high - low > 0.5f;
        if (!plane) {
            // Past the middle of the far edge, outside the triangle: the share at that middle,
            // the mean of the lattice points on either side of it (one point when n is even).
            // (A plane goes on straight.)
            const float half = float(n) / 2, a = std::floor(half), b = std::ceil(half);
            float dx, dy, ax, ay, bx, by;
            offset(1.2f * half, 1.2f * half, dx, dy);
            offset(a, b, ax, ay), offset(b, a, bx, by);
            const float want = (mapShare(map, t, ax, ay) + mapShare(map, t, bx, by)) / 2;
            EXPECT_NEAR(sharesAt(shares, id, dx, dy), want, tolerance + 1e-5f)
                << "triangle " << id << " outside its far edge";
        }
        // The centroid of each small triangle, lower and upper, takes its corners' mean.
        for (uint32_t s = 0; s < n; ++s)
            for (uint32_t u = 0; s + u < n; ++u) {
                const float corners[2][3][2] = {{{0, 0}, {1, 0}, {0, 1}}, {{1, 0}, {0, 1}, {1, 1}}};
                for (int half = 0; half < (s + u + 1 < n ? 2 : 1); ++half) {
                    float mean = 0;
                    for (const auto &c : corners[half]) {
                        float dx, dy;
                        offset(float(s) + c[0], float(u) + c[1], dx, dy);
                        mean += mapShare(map, t, dx, dy) / 3;
                    }
                    float dx, dy;
                    offset(float(s) + (half ? 2.0f : 1.0f) / 3, float(u) + (half ? 2.0f : 1.0f) / 3,
                           dx, dy);
                    EXPECT_NEAR(sharesAt(shares, id, dx, dy), mean, tolerance + 1e-5f)
                        << "triangle " << id << " cell " << s << "," << u << " half " << half;
                }
            }
    }
    return counts;
}

TEST(ShadowShares, MatchTheMapAtTheLatticeAndBlendItsPointsBetween) {
    // Each fixture must reach what it checks. Large triangles (40 pixels): lattices of several
    // divisions, some across the edge of a fold's shadow.
    const Counts large = checkTheatre(12, 12);
    EXPECT_GT(large.lattices, 100);
    EXPECT_GT(large.curved, 10);
    EXPECT_GT(large.partly, 5);
    // Small ones (10 pixels): one division, planes that slope.
    const Counts small = checkTheatre(48, 48);
    EXPECT_GT(small.sloped, 50);
}

}  // namespace
