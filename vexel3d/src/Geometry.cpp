/*
 * Turns mesh vertices and triangles into what the tiles draw: projected vertices, triangles with
 * edge functions and attribute planes over the screen, and line segments for the wire modes.
 * projectVertices has to run first, because the later steps read its snapped positions and its
 * valid flag. From either vertex type, makeEdges does the part that coverage and depth need;
 * setupTriangle goes on to normals, colours and texture coordinates, while setupCoverage stops at
 * the nearness plane. Both paths must agree exactly on edges, bounds and nearness. A triangle that
 * cannot be drawn is reported as false, or in a batch keeps its slot with an empty rectangle.
 */
#include "Geometry.h"

#include <algorithm>
#include <cmath>

#include "Simd.h"

namespace vexel3d {
namespace {

// Rounds to the nearest 1/256 pixel: 10.3 becomes 2637/256 = 10.30078125. For coordinates up to
// 32768 in size, the differences between snapped corners are exact floats.
float snap(float x) {
    return std::nearbyint(x * 256.0f) * (1.0f / 256.0f);
}

bool withinLimit(Vec3 p) {
    return isFinite(p) && std::fabs(p.x) <= kCoordinateLimit &&
           std::fabs(p.y) <= kCoordinateLimit && std::fabs(p.z) <= kCoordinateLimit;
}

// x and y are shifted to the centre but not divided by depth; z goes into scale, from which the
// depth plane is made. The valid flag is what corners and buildSegments test before they use a
// vertex.
void project(ViewVertex &v, const Camera &camera) {
    v.sx = snap(camera.centreX + v.p.x);
    v.sy = snap(camera.centreY + v.p.y);
    v.scale = camera.nearness(v.p.z);
    v.valid = true;
}

Vec3 turnedToward(Vec3 n) {
    return dot(n, kToViewer) < 0 ? n * -1.0f : n;
}

// The weight of each corner as a plane over the screen: weight k = a x' + b y' + c, x' = x - ox.
struct CornerWeights {
    float a[3], b[3], c[3];
};

// Needs the edges, sides and invArea from makeEdges. An edge function reaches the doubled area at
// the opposite corner, so dividing by that area gives 1 there and 0 along the edge. For corners
// (0,0), (4,0), (0,4), edge 0 starts at (4,0) with ex = -4, ey = 4, side = -1 and invArea = 1/16,
// so weight 0 is 1 - x/4 - y/4. Measuring from corner 0 keeps the constant term small for
// triangles far from the screen's origin.
template <class Vertex>
CornerWeights cornerWeights(Triangle &t, const Vertex *const v[3]) {
    t.ox = v[0]->sx;
    t.oy = v[0]->sy;
    CornerWeights w;
    for (int k = 0; k < 3; ++k) {
        w.a[k] = t.ey[k] * t.side[k] * t.invArea;
        w.b[k] = -t.ex[k] * t.side[k] * t.invArea;
        w.c[k] = ((t.ox - t.ax[k]) * t.ey[k] - (t.oy - t.ay[k]) * t.ex[k]) * t.side[k] * t.invArea;
    }
    return w;
}

void setPlane(const CornerWeights &w, const float value[3], float plane[3]) {
    plane[0] = w.a[0] * value[0] + w.a[1] * value[1] + w.a[2] * value[2];
    plane[1] = w.b[0] * value[0] + w.b[1] * value[1] + w.b[2] * value[2];
    plane[2] = w.c[0] * value[0] + w.c[1] * value[1] + w.c[2] * value[2];
}

// Every attribute at the corners, as planes over the screen (see Plane).
void setPlanes(Triangle &t, const ViewVertex *const v[3], bool faceted) {
    const CornerWeights w = cornerWeights(t, v);
    alignas(16) float value[3][kPlanes];  // corner-major, for the planes four at a time
    for (int k = 0; k < 3; ++k) {
        bool hasNormal = dot(v[k]->n, v[k]->n) > 0;
        Vec3 n = hasNormal ? v[k]->n * t.facing : t.faceNormal;
        // A corner normal smoothed over a sharp fold can lie beyond the side of the triangle that
        // is seen, which would leave the triangle dark among lit neighbours: mirrored in the
        // triangle's plane it describes that side. Being linear, the interpolated normal then
        // stays on that side at every point too.
        float across = dot(n, t.faceNormal);
        // With across = -0.25 and a unit face normal, the mirrored normal has +0.25 along it.
        if (across < 0) n = n - t.faceNormal * (2 * across);
        Rgb colour = faceted || !hasNormal ? t.flat : v[k]->colour;
        // The order here decides which plane index holds which attribute. The scale comes first
        // and has to land in the plane that setupCoverage fills as kDepth.
        const float row[kPlanes] = {t.scale[k], v[k]->p.x, v[k]->p.y, v[k]->p.z, n.x,     n.y, n.z,
                                    v[k]->u,    v[k]->v,   colour.r,  colour.g,  colour.b};
        std::copy(row, row + kPlanes, value[k]);
    }
    t.textured = v[0]->textured && v[1]->textured && v[2]->textured;
    float du1 = v[1]->u - v[0]->u, dv1 = v[1]->v - v[0]->v;
    float du2 = v[2]->u - v[0]->u, dv2 = v[2]->v - v[0]->v;
    float uvArea2 = du1 * dv2 - dv1 * du2;
    // Texture area per unit of screen area: a full unit square of u and v whose half covers a
    // right triangle with legs of 100 pixels gives 1 / 10000.
    t.uvDensity = std::fabs(uvArea2) * t.invArea;
    // Surface directions of u and v, for bump maps: solve for dP/du and dP/dv.
    Vec3 e1 = v[1]->p - v[0]->p, e2 = v[2]->p - v[0]->p;
    // With e1 = du1 U + dv1 V and e2 = du2 U + dv2 V, uvArea2 is the determinant. When it is
    // nearly zero the directions are undefined and the division would blow up, so both tangents
    // become zero vectors.
    if (t.textured && std::fabs(uvArea2) > 1e-12f) {
        float r = 1.0f / uvArea2;
        t.tangentU = normalized((e1 * dv2 - e2 * dv1) * r);
        t.tangentV = normalized((e2 * du1 - e1 * du2) * r);
    } else {
        t.tangentU = t.tangentV = Vec3{};
    }
    // As setPlane computes each, four planes at once.
    static_assert(kPlanes % 4 == 0);
    // Keep the order of the sums the same as in setPlane: setupCoverage makes the nearness plane
    // with that one, and a different rounding would give the same triangle two depths.
    for (int p = 0; p < kPlanes; p += 4) {
        const F4 v0 = F4::load(value[0] + p), v1 = F4::load(value[1] + p),
                 v2 = F4::load(value[2] + p);
        alignas(16) float out[3][4];
        (F4(w.a[0]) * v0 + F4(w.a[1]) * v1 + F4(w.a[2]) * v2).store(out[0]);
        (F4(w.b[0]) * v0 + F4(w.b[1]) * v1 + F4(w.b[2]) * v2).store(out[1]);
        (F4(w.c[0]) * v0 + F4(w.c[1]) * v1 + F4(w.c[2]) * v2).store(out[2]);
        for (int q = 0; q < 4; ++q)
            for (int j = 0; j < 3; ++j) t.plane[p + q][j] = out[j][q];
    }
}

// The part of the set-up that coverage and the depth test read (see setupCoverage), from view or
// screen vertices alike.
template <class Vertex>
bool makeEdges(Triangle &t, const Vertex *const v[3], const uint32_t idx[3], FrameSize frame,
               bool cull, bool &front) {
    float area2 = (v[1]->sx - v[0]->sx) * (v[2]->sy - v[0]->sy) -
                  (v[1]->sy - v[0]->sy) * (v[2]->sx - v[0]->sx);
    // Written as a negated comparison so that NaN is rejected too. On the 1/256 grid the smallest
    // nonzero doubled area is 1/65536, about 1.5e-5, so the threshold drops collapsed triangles,
    // including those that repeat an index.
    if (!(std::fabs(area2) > 1e-6f) || !std::isfinite(area2)) return false;
    front = area2 > 0;  // clockwise with y down
    if (cull && !front) return false;
    float minX = std::min({v[0]->sx, v[1]->sx, v[2]->sx}),
          maxX = std::max({v[0]->sx, v[1]->sx, v[2]->sx});
    float minY = std::min({v[0]->sy, v[1]->sy, v[2]->sy}),
          maxY = std::max({v[0]->sy, v[1]->sy, v[2]->sy});
    // The upper bounds are exclusive: x from 2.3 to 5.0 gives 2 to 6. Clamping happens in float,
    // before the conversion, since a value beyond the range of int has no defined result.
    t.x0 = int(std::clamp(std::floor(minX), 0.0f, float(frame.width)));
    t.x1 = int(std::clamp(std::floor(maxX) + 1, 0.0f, float(frame.width)));
    t.y0 = int(std::clamp(std::floor(minY), 0.0f, float(frame.height)));
    t.y1 = int(std::clamp(std::floor(maxY) + 1, 0.0f, float(frame.height)));
    if (t.x0 >= t.x1 || t.y0 >= t.y1) return false;
    for (int k = 0; k < 3; ++k) {
        const Vertex *a = v[(k + 1) % 3], *b = v[(k + 2) % 3];
        // Ordering the ends by y, then x, gives two triangles that share an edge the same start
        // and direction, whichever way they wind. They evaluate identical numbers there and differ
        // in side alone.
        if (b->sy < a->sy || (b->sy == a->sy && b->sx < a->sx)) std::swap(a, b);
        t.ax[k] = a->sx;
        t.ay[k] = a->sy;
        t.ex[k] = b->sx - a->sx;
        t.ey[k] = b->sy - a->sy;
        // Positive inside means positive at the opposite corner.
        float at = (v[k]->sx - t.ax[k]) * t.ey[k] - (v[k]->sy - t.ay[k]) * t.ex[k];
        // Rounding can bring this to zero for a sliver that passed the area test; without a sign
        // there is no inside. By now t is partly written, so callers must not use it after false.
        if (at == 0) return false;
        t.side[k] = at > 0 ? 1.0f : -1.0f;
        t.scale[k] = v[k]->scale;
        t.corner[k] = idx[k];
    }
    t.invArea = 1.0f / std::fabs(area2);
    return true;
}

bool makeTriangle(Triangle &t, std::span<const ViewVertex> vs, const uint32_t idx[3],
                  const Lighting &lighting, FrameSize frame, bool cull, bool faceted) {
    const ViewVertex *v[3] = {&vs[idx[0]], &vs[idx[1]], &vs[idx[2]]};
    bool front;
    if (!makeEdges(t, v, idx, frame, cull, front)) return false;
    t.facing = front ? -1.0f : 1.0f;
    Vec3 centroid = (v[0]->p + v[1]->p + v[2]->p) * (1.0f / 3.0f);
    Vec3 fn = normalized(cross(v[1]->p - v[0]->p, v[2]->p - v[0]->p));
    t.faceNormal = turnedToward(fn);
    // The face colour serves "Flat" and corners without a normal; it costs a full shading.
    bool needFlat = faceted || dot(v[0]->n, v[0]->n) == 0 || dot(v[1]->n, v[1]->n) == 0 ||
                    dot(v[2]->n, v[2]->n) == 0;
    // Has to be set, like facing and faceNormal, before setPlanes reads it for faceted draws and
    // corners without a normal.
    t.flat = needFlat ? shade(lighting, centroid, t.faceNormal, lighting.diffuse) : Rgb{};
    setPlanes(t, v, faceted);
    return true;
}

// The indices of `mt` in `idx`; false when it cannot be drawn (an index out of range, a corner not
// finite or absurdly far).
template <class Vertex>
bool corners(const MeshTriangle &mt, std::span<const Vertex> vertices, uint32_t idx[3]) {
    int32_t raw[3] = {mt.a, mt.b, mt.c};
    for (int k = 0; k < 3; ++k) {
        if (raw[k] < 0 || size_t(raw[k]) >= vertices.size()) return false;
        idx[k] = uint32_t(raw[k]);
        if (!vertices[idx[k]].valid) return false;
    }
    return true;
}

}  // namespace

void projectVertices(std::span<const MeshVertex> in, const Camera &camera, const Lighting &lighting,
                     bool litVertices, std::span<ViewVertex> out, std::span<ScreenVertex> screen,
                     size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
        const MeshVertex &m = in[i];
        ViewVertex &v = out[i];
        // Clears what an earlier draw may have left, so a vertex refused below does not keep an
        // old projection.
        v = ViewVertex{};
        v.p = {m.x, m.y, m.z};
        if (!withinLimit(v.p)) {
            if (!screen.empty()) screen[i] = ScreenVertex{};
            continue;
        }
        if (m.normalCount != 0) v.n = normalized({m.nx, m.ny, m.nz});
        v.textured = m.textured != 0 && std::isfinite(m.u) && std::isfinite(m.v);
        if (v.textured) {
            v.u = m.u;
            v.v = m.v;
        }
        project(v, camera);
        // Copies the snapped values rather than projecting again, so that setupCoverage finds the
        // same edges as setupTriangle.
        if (!screen.empty()) screen[i] = ScreenVertex{v.sx, v.sy, v.scale, 1};
        if (litVertices) {
            Vec3 n = dot(v.n, v.n) > 0 ? turnedToward(v.n) : Vec3{};
            v.colour = shade(lighting, v.p, n, lighting.diffuse);
        }
    }
}

bool setupTriangle(const MeshTriangle &in, const TriangleSetup &setup, Triangle &out) {
    uint32_t idx[3];
    // The order matters: makeTriangle indexes the vertices without checking.
    return corners(in, setup.vertices, idx) &&
           makeTriangle(out, setup.vertices, idx, *setup.lighting, setup.frame, setup.cullBackFaces,
                        setup.faceted);
}

// Fills the edges, bounds, scales, corner indices, origin and nearness plane; the normal, colours
// and other planes stay as they were in out, so shading needs setupTriangle.
bool setupCoverage(const MeshTriangle &in, const TriangleSetup &setup, Triangle &out) {
    uint32_t idx[3];
    if (!corners(in, setup.screen, idx)) return false;
    const ScreenVertex *v[3] = {&setup.screen[idx[0]], &setup.screen[idx[1]],
                                &setup.screen[idx[2]]};
    bool front;
    if (!makeEdges(out, v, idx, setup.frame, setup.cullBackFaces, front)) return false;
    // The nearness plane exactly as setPlanes makes it.
    const float scale[3] = {out.scale[0], out.scale[1], out.scale[2]};
    setPlane(cornerWeights(out, v), scale, out.plane[kDepth]);
    return true;
}

void setupTriangles(std::span<const MeshTriangle> in, size_t begin, size_t end,
                    const TriangleSetup &setup, std::span<Triangle> out) {
    for (size_t i = begin; i < end; ++i) {
        Triangle &t = out[i];
        // The empty rectangle covers no pixel, and out[i] still belongs to in[i], so indices
        // remain usable.
        if (!setupTriangle(in[i], setup, t)) t.x0 = t.x1 = t.y0 = t.y1 = 0;
    }
}

// Tests neither area nor facing, so it can accept a triangle that makeEdges later refuses. Its
// rounding must follow makeEdges, or a triangle could be missing from a tile it touches.
bool triangleBounds(const MeshTriangle &in, std::span<const ScreenVertex> vertices, FrameSize frame,
                    PixelBounds *out) {
    uint32_t idx[3];
    if (!corners(in, vertices, idx)) return false;
    const ScreenVertex &a = vertices[idx[0]], &b = vertices[idx[1]], &c = vertices[idx[2]];
    // As makeTriangle bounds it.
    auto from = [](float low, int side) {
        return int(std::clamp(std::floor(low), 0.0f, float(side)));
    };
    auto to = [](float high, int side) {
        return int(std::clamp(std::floor(high) + 1, 0.0f, float(side)));
    };
    out->x0 = from(std::min({a.sx, b.sx, c.sx}), frame.width);
    out->x1 = to(std::max({a.sx, b.sx, c.sx}), frame.width);
    out->y0 = from(std::min({a.sy, b.sy, c.sy}), frame.height);
    out->y1 = to(std::max({a.sy, b.sy, c.sy}), frame.height);
    return out->x0 < out->x1 && out->y0 < out->y1;
}

void buildSegments(std::span<const MeshTriangle> in, std::span<const ViewVertex> vertices,
                   bool gridOnly, float radius, FrameSize frame, std::vector<Segment> &out) {
    out.clear();
    const size_t count = vertices.size();
    for (const MeshTriangle &mt : in) {
        int32_t raw[3] = {mt.a, mt.b, mt.c};
        bool ok = true;
        for (int32_t r : raw) ok = ok && r >= 0 && size_t(r) < count && vertices[size_t(r)].valid;
        if (!ok) continue;
        const ViewVertex *v[3] = {&vertices[size_t(raw[0])], &vertices[size_t(raw[1])],
                                  &vertices[size_t(raw[2])]};
        int skip = -1;
        if (gridOnly) {
            float longest = -1;
            for (int k = 0; k < 3; ++k) {
                Vec3 d = v[(k + 1) % 3]->p - v[k]->p;
                float len = dot(d, d);
                // Lengths are squared and taken in view space, so the choice does not depend on
                // how the triangle is foreshortened. Sides 1, 1 and the diagonal give 1, 1 and 2:
                // the diagonal goes. On a tie the first edge is skipped.
                if (len > longest) longest = len, skip = k;
            }
        }
        for (int k = 0; k < 3; ++k) {
            if (k == skip) continue;
            const ViewVertex &a = *v[k], &b = *v[(k + 1) % 3];
            Segment s{a.sx, a.sy, b.sx, b.sy, a.colour, b.colour, 0, 0, 0, 0};
            auto clampTo = [](float x, int limit) {
                return int(std::clamp(x, 0.0f, float(limit)));
            };
            // The box grows by radius on both sides: ends at 10 and 14.5 with radius 1 give 9 to
            // 16. An edge shared by two triangles is added once for each.
            s.x0 = clampTo(std::floor(std::min(a.sx, b.sx) - radius), frame.width);
            s.x1 = clampTo(std::floor(std::max(a.sx, b.sx) + radius) + 1, frame.width);
            s.y0 = clampTo(std::floor(std::min(a.sy, b.sy) - radius), frame.height);
            s.y1 = clampTo(std::floor(std::max(a.sy, b.sy) + radius) + 1, frame.height);
            if (s.x0 < s.x1 && s.y0 < s.y1) out.push_back(s);
        }
    }
}

}  // namespace vexel3d
