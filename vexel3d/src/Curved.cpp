#include "Curved.h"

#include <algorithm>
#include <cmath>

#include "WorkerPool.h"
#include "VecMath.h"

namespace vexel3d {
namespace {

constexpr int kMaxLevel = 16;
constexpr float kPixelsPerStep = 16;      // screen length of one step along an edge
constexpr double kMaxTriangles = 200000;  // what a frame may grow to

struct Corner {
    Vec3 p, n;
    float u, v;
    bool textured;
    int32_t index;
};

Vec3 ontoPlane(Vec3 q, const Corner &c) {
    return q - c.n * dot(q - c.p, c.n);
}

// Control points of the cubic edge from a to b for point-normal triangles.
Vec3 pnEdge(const Corner &a, const Corner &b) {
    return (a.p * 2 + b.p - a.n * dot(b.p - a.p, a.n)) * (1.0f / 3);
}

// A point on edge a-b at t from a; evaluated from the lower vertex index, so both triangles that
// share the edge get the same bits.
void onEdge(const Corner &a0, const Corner &b0, int step, int steps, Curve curve, Vec3 &p,
            Vec3 &n) {
    bool swap = b0.index < a0.index;
    const Corner &a = swap ? b0 : a0, &b = swap ? a0 : b0;
    float t = float(swap ? steps - step : step) / float(steps), s = 1 - t;
    if (curve == Curve::PnTriangle) {
        Vec3 c1 = pnEdge(a, b), c2 = pnEdge(b, a);
        p = a.p * (s * s * s) + c1 * (3 * s * s * t) + c2 * (3 * s * t * t) + b.p * (t * t * t);
        n = normalized(a.n * s + b.n * t);
    } else {
        Vec3 star =
            a.p * (s * s) + b.p * (t * t) + (ontoPlane(b.p, a) + ontoPlane(a.p, b)) * (s * t);
        p = (a.p * s + b.p * t) * 0.25f + star * 0.75f;
        n = normalized(a.n * s + b.n * t);
    }
}

// The interior control points of a point-normal triangle, made once per triangle.
struct PnPatch {
    Vec3 b210, b120, b021, b012, b102, b201, b111;
    explicit PnPatch(const Corner c[3])
        : b210(pnEdge(c[0], c[1])),
          b120(pnEdge(c[1], c[0])),
          b021(pnEdge(c[1], c[2])),
          b012(pnEdge(c[2], c[1])),
          b102(pnEdge(c[2], c[0])),
          b201(pnEdge(c[0], c[2])) {
        Vec3 e = (b210 + b120 + b021 + b012 + b102 + b201) * (1.0f / 6);
        Vec3 mid = (c[0].p + c[1].p + c[2].p) * (1.0f / 3);
        b111 = e + (e - mid) * 0.5f;
    }
};

void inside(const Corner c[3], const PnPatch &pn, const float w[3], Curve curve, Vec3 &p, Vec3 &n) {
    n = normalized(c[0].n * w[0] + c[1].n * w[1] + c[2].n * w[2]);
    if (curve == Curve::PnTriangle) {
        float u = w[0], v = w[1], x = w[2];
        p = c[0].p * (u * u * u) + c[1].p * (v * v * v) + c[2].p * (x * x * x) +
            pn.b210 * (3 * u * u * v) + pn.b120 * (3 * u * v * v) + pn.b201 * (3 * u * u * x) +
            pn.b021 * (3 * v * v * x) + pn.b102 * (3 * u * x * x) + pn.b012 * (3 * v * x * x) +
            pn.b111 * (6 * u * v * x);
    } else {
        Vec3 flat = c[0].p * w[0] + c[1].p * w[1] + c[2].p * w[2];
        Vec3 star{};
        for (int k = 0; k < 3; ++k) star = star + ontoPlane(flat, c[k]) * w[k];
        p = flat * 0.25f + star * 0.75f;
    }
}

// Length of the triangle's longest edge: in the parallel view, at most its length on screen.
float screenSize(const Corner c[3]) {
    float longest = 0;
    for (int k = 0; k < 3; ++k) {
        Vec3 d = c[(k + 1) % 3].p - c[k].p;
        longest = std::max(longest, std::sqrt(dot(d, d)));
    }
    return longest;
}

bool readCorners(std::span<const MeshVertex> vertices, const MeshTriangle &t, Corner c[3]) {
    int32_t idx[3] = {t.a, t.b, t.c};
    for (int k = 0; k < 3; ++k) {
        if (idx[k] < 0 || size_t(idx[k]) >= vertices.size()) return false;
        const MeshVertex &m = vertices[size_t(idx[k])];
        c[k] = {{m.x, m.y, m.z},
                m.normalCount ? normalized({m.nx, m.ny, m.nz}) : Vec3{},
                m.u,
                m.v,
                m.textured != 0,
                idx[k]};
        if (!isFinite(c[k].p)) return false;
    }
    // Corners without a normal take the face's: that part of the surface stays flat.
    Vec3 face = normalized(cross(c[1].p - c[0].p, c[2].p - c[0].p));
    for (int k = 0; k < 3; ++k)
        if (dot(c[k].n, c[k].n) == 0) c[k].n = face;
    return true;
}

}  // namespace

void tessellate(std::span<const MeshVertex> vertices, std::span<const MeshTriangle> triangles,
                Curve curve, WorkerPool &pool, std::vector<MeshVertex> &outVertices,
                std::vector<MeshTriangle> &outTriangles) {
    // One level for the whole mesh: neighbours must split their shared edge at the same points.
    float largest = 0;
    for (const MeshTriangle &t : triangles) {
        Corner c[3];
        if (readCorners(vertices, t, c)) largest = std::max(largest, screenSize(c));
    }
    double budget = std::sqrt(kMaxTriangles / double(std::max<size_t>(triangles.size(), 1)));
    double wanted = std::ceil(double(largest) / kPixelsPerStep);
    const int n = int(std::clamp(std::min(wanted, budget), 1.0, double(kMaxLevel)));
    // Every triangle has its own fixed block of the output, so parts can fill theirs in parallel.
    const size_t perVertices = size_t(n + 1) * size_t(n + 2) / 2,
                 perTriangles = size_t(n) * size_t(n);
    outVertices.resize(triangles.size() * perVertices);
    outTriangles.resize(triangles.size() * perTriangles);
    constexpr size_t kPart = 256;
    pool.run(int((triangles.size() + kPart - 1) / kPart), [&](int part, int) {
        size_t end = std::min(triangles.size(), size_t(part + 1) * kPart);
        for (size_t ti = size_t(part) * kPart; ti < end; ++ti) {
            const MeshTriangle &t = triangles[ti];
            MeshVertex *outV = outVertices.data() + ti * perVertices;
            MeshTriangle *outT = outTriangles.data() + ti * perTriangles;
            const int32_t base = int32_t(ti * perVertices);
            Corner c[3];
            if (!readCorners(vertices, t, c)) {
                // Nothing to draw: corners that no projection accepts, so no triangle survives.
                for (size_t k = 0; k < perVertices; ++k) {
                    outV[k] = MeshVertex{};
                    outV[k].x = NAN;
                }
                for (size_t k = 0; k < perTriangles; ++k) outT[k] = {base, base, base, 0, t.flags};
                continue;
            }
            const PnPatch pn(c);
            int lattice[kMaxLevel + 1][kMaxLevel + 1];
            int32_t count = 0;
            for (int i = 0; i <= n; ++i)
                for (int j = 0; i + j <= n; ++j) {
                    int k = n - i - j;
                    float w[3] = {float(i) / float(n), float(j) / float(n), float(k) / float(n)};
                    Vec3 p, nn;
                    if (i == n || j == n || k == n) {
                        const Corner &only = c[i == n ? 0 : j == n ? 1 : 2];
                        p = only.p, nn = only.n;
                    } else if (k == 0) {
                        onEdge(c[0], c[1], j, n, curve, p, nn);
                    } else if (i == 0) {
                        onEdge(c[1], c[2], k, n, curve, p, nn);
                    } else if (j == 0) {
                        onEdge(c[2], c[0], i, n, curve, p, nn);
                    } else {
                        inside(c, pn, w, curve, p, nn);
                    }
                    MeshVertex &v = outV[count];
                    v = MeshVertex{};
                    v.x = p.x, v.y = p.y, v.z = p.z;
                    v.textured = c[0].textured && c[1].textured && c[2].textured;
                    v.u = c[0].u * w[0] + c[1].u * w[1] + c[2].u * w[2];
                    v.v = c[0].v * w[0] + c[1].v * w[1] + c[2].v * w[2];
                    v.normalCount = dot(nn, nn) > 0 ? 1 : 0;
                    v.nx = nn.x, v.ny = nn.y, v.nz = nn.z;
                    lattice[i][j] = base + count++;
                }
            // Small triangles wound as the original.
            size_t m = 0;
            for (int i = 0; i < n; ++i)
                for (int j = 0; i + j < n; ++j) {
                    outT[m++] = {lattice[i + 1][j], lattice[i][j + 1], lattice[i][j], 0, t.flags};
                    if (i + j + 2 <= n)
                        outT[m++] = {lattice[i + 1][j + 1], lattice[i][j + 1], lattice[i + 1][j], 0,
                                     t.flags};
                }
        }
    });
}

}  // namespace vexel3d
