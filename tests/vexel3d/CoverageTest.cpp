// What the rasteriser covers: exact pixel counts, edges only in the wire modes, depth order,
// two-sided drawing, antialiasing and the background where there is no cloth.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/vexel3d/support/Scenes.h"

namespace {

using namespace vxtest;

int coveredPixels(const Image &im) {
    int n = 0;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) n += im.at(x, y, 3) > 0 ? 1 : 0;
    return n;
}

Draw drawIn(uint8_t mode, bool hq) {
    Draw d;
    d.mode = mode;
    d.highQuality = hq;
    return d;
}

TEST(Coverage, SquareOnThePicturePlaneCoversItsArea) {
    Image clear = vxtest::blank(kW, kH, false);
    // 100 x 60 pixels on pixel boundaries: exact in both qualities.
    Mesh square = vxtest::rectangle(-50, -30, 50, 30, kPlane);
    for (uint8_t mode : {VX_MODE_ROUGH, VX_MODE_FLAT, VX_MODE_PHONG, VX_MODE_BEZIER}) {
        EXPECT_EQ(coveredPixels(vxtest::render(square, clear, drawIn(mode, false))), 6000)
            << int(mode);
        Image hq = vxtest::render(square, clear, drawIn(mode, true));
        EXPECT_EQ(coveredPixels(hq), 6000) << int(mode);
        EXPECT_NEAR(alphaSum(hq), 6000, 1) << int(mode);
    }
    // Off the pixel grid, four samples a pixel still add up to the area.
    Mesh shifted = vxtest::rectangle(-50.3f, -30.6f, 49.2f, 29.9f, kPlane);
    EXPECT_NEAR(alphaSum(vxtest::render(shifted, clear, drawIn(VX_MODE_PHONG, true))), 99.5 * 60.5,
                60);
}

TEST(Coverage, PlacedTheatreAtScale100CoversTheFrame) {
    // The right sheet lies a tenth of the width deeper than the left: the parallel view draws it
    // at its placed size all the same, so the two close the frame to its last pixel.
    for (auto [w, h] : {std::pair{kW, kH}, std::pair{320, 180}}) {
        Image out = render(theatreMesh(w, h, 10, 10, 0, 0), blank(w, h, false), drawIn(6, true));
        int open = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) open += out.alpha8(x, y) != 255;
        EXPECT_EQ(open, 0) << w;
    }
}

TEST(Coverage, NeighbouringTrianglesShareTheirEdgeWithoutGapOrOverlap) {
    // A fine grid of slanted, irregular cells: every pixel inside is drawn exactly once, so a
    // see-through material shows one even layer with no seams.
    Image clear = vxtest::blank(kW, kH, false);
    Mesh sheet = vxtest::sheetMesh(kW, kH, 13, 9, 0.0f, 0);
    for (MeshVertex &v : sheet.vertices) {
        v.x = v.x * 0.7f + 7.3f * std::sin(v.y * 0.13f);
        v.y = v.y * 0.7f + 3.1f * std::cos(v.x * 0.21f);
    }
    Draw d = drawIn(VX_MODE_PHONG, true);
    d.material = vxtest::material(1, 1, 1, 0, 0, 1, -0.5f);
    Image out = vxtest::render(sheet, clear, d);
    int inner = 0;
    for (int y = 30; y < 70; ++y)
        for (int x = 60; x < 140; ++x) {
            EXPECT_NEAR(out.at(x, y, 3), 0.5f, 0.5f / 255 + 1e-6) << x << "," << y;
            ++inner;
        }
    EXPECT_EQ(inner, 3200);
}

TEST(Coverage, NoClothLeavesTheBackgroundValueForValue) {
    for (bool deep : {false, true}) {
        Image bg = vxtest::gradientBackground(kW, kH, deep);
        Mesh far = vxtest::rectangle(5000, 5000, 5100, 5100, kPlane);  // entirely off frame
        for (uint8_t mode : {VX_MODE_ROUGH, VX_MODE_WIRE, VX_MODE_PHONG}) {
            Image out = vxtest::render(far, bg, drawIn(mode, true));
            EXPECT_EQ(out.bytes, bg.bytes);
            EXPECT_EQ(out.words, bg.words);
        }
    }
}

TEST(Coverage, WireAndLineDrawEdgesOnly) {
    Image clear = vxtest::blank(kW, kH, false);
    Mesh square = vxtest::rectangle(-60, -40, 60, 40, kPlane);
    // Screen points: the middle of an outer edge, the middle of the diagonal, inside a triangle.
    const int edgeX = 100, edgeY = 9, diagX = 100, diagY = 50, insideX = 70, insideY = 70;
    for (bool hq : {false, true}) {
        Image wire = vxtest::render(square, clear, drawIn(VX_MODE_WIRE, hq));
        Image line = vxtest::render(square, clear, drawIn(VX_MODE_LINE, hq));
        EXPECT_GT(std::max(wire.alpha8(edgeX, edgeY), wire.alpha8(edgeX, edgeY + 1)), 128);
        EXPECT_GT(wire.alpha8(diagX, diagY), 128);
        EXPECT_EQ(wire.alpha8(insideX, insideY), 0);
        EXPECT_GT(std::max(line.alpha8(edgeX, edgeY), line.alpha8(edgeX, edgeY + 1)), 128);
        EXPECT_EQ(line.alpha8(diagX, diagY), 0) << "the diagonal is no grid line";
        EXPECT_EQ(line.alpha8(insideX, insideY), 0);
        // Thin: a small share of the square.
        EXPECT_LT(coveredPixels(wire), 120 * 80 / 5);
    }
}

Mesh tilted(float x0, float y0, float x1, float y1, float z, float nx, float nz) {
    Mesh m = vxtest::rectangle(x0, y0, x1, y1, z);
    for (MeshVertex &v : m.vertices) v.nx = nx, v.nz = nz;
    return m;
}

TEST(Depth, NearerSurfaceHidesFartherOneInEitherOrder) {
    Image clear = vxtest::blank(kW, kH, false);
    // Normals turned toward the light (bright) for the far square, away (dark) for the near one.
    Mesh nearSquare = tilted(-40, -30, 20, 30, kPlane, 0.8f, 0.6f);
    Mesh farSquare = tilted(-20, -40, 60, 40, kPlane + kW / 10.0f, -0.8f, 0.6f);
    Draw d = drawIn(VX_MODE_PHONG, false);
    d.sort = false;  // the depth buffer alone must get it right
    Mesh nearFirst = nearSquare, farFirst = farSquare;
    vxtest::append(nearFirst, farSquare);
    vxtest::append(farFirst, nearSquare);
    Image a = vxtest::render(nearFirst, clear, d), b = vxtest::render(farFirst, clear, d);
    Image nearOnly = vxtest::render(nearSquare, clear, d);
    Image farOnly = vxtest::render(farSquare, clear, d);
    const int ox = 110, oy = 50;  // inside both
    ASSERT_GT(std::fabs(nearOnly.at(ox, oy, 0) - farOnly.at(ox, oy, 0)), 0.1f);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(a.at(ox, oy, c), nearOnly.at(ox, oy, c));
        EXPECT_EQ(b.at(ox, oy, c), nearOnly.at(ox, oy, c));
    }
    EXPECT_EQ(a.bytes, b.bytes);
}

TEST(Depth, TheatreRightSheetPassesBehindTheLeft) {
    // The right half sheet, pushed left over the left one, stays behind it.
    Image clear = vxtest::blank(kW, kH, false);
    Mesh theatre = vxtest::theatreMesh(kW, kH, 8, 8, 0, 0);
    for (size_t i = theatre.vertices.size() / 2; i < theatre.vertices.size(); ++i)
        theatre.vertices[i].x -= 40;
    Mesh leftOnly = vxtest::theatreMesh(kW, kH, 8, 8, 0, 0);
    leftOnly.triangles.resize(leftOnly.triangles.size() / 2);
    Draw d = drawIn(VX_MODE_FLAT, false);
    Image both = vxtest::render(theatre, clear, d), left = vxtest::render(leftOnly, clear, d);
    for (int x = 65; x < 99; ++x) EXPECT_EQ(both.at(x, 50, 0), left.at(x, 50, 0)) << x;
}

TEST(Facing, BackFacesAreLitWhenTwoSidedAndDroppedOtherwise) {
    Image clear = vxtest::blank(kW, kH, false);
    Mesh front = vxtest::rectangle(-40, -30, 40, 30, kPlane);
    Mesh back = front;
    for (MeshTriangle &t : back.triangles) std::swap(t.b, t.c);  // seen from behind
    for (MeshVertex &v : back.vertices) v.nz = -1;               // its normals point at the viewer
    for (uint8_t mode : {VX_MODE_ROUGH, VX_MODE_FLAT, VX_MODE_PHONG}) {
        Draw d = drawIn(mode, false);
        Image f = vxtest::render(front, clear, d), b = vxtest::render(back, clear, d);
        EXPECT_GT(f.at(100, 50, 0), 0.3f) << int(mode);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(b.at(100, 50, c), f.at(100, 50, c), 1.5 / 255);
        d.doubleSided = false;
        EXPECT_EQ(vxtest::render(back, clear, d).alpha8(100, 50), 0) << int(mode);
        EXPECT_EQ(vxtest::render(front, clear, d).alpha8(100, 50), 255) << int(mode);
    }
}

TEST(Antialiasing, SlantedEdgeHasPartialCoverageOnlyInHighQuality) {
    Image clear = vxtest::blank(kW, kH, false);
    Mesh m = vxtest::rectangle(-60, -35, 60, 35, kPlane);
    for (MeshVertex &v : m.vertices) v.x += v.y * 0.37f;  // slant the sides
    for (uint8_t mode : {VX_MODE_FLAT, VX_MODE_PHONG, VX_MODE_WIRE}) {
        auto partial = [](const Image &im) {
            int n = 0;
            for (int y = 0; y < im.height; ++y)
                for (int x = 0; x < im.width; ++x) {
                    int a = im.alpha8(x, y);
                    n += a > 0 && a < 255 ? 1 : 0;
                }
            return n;
        };
        EXPECT_GT(partial(vxtest::render(m, clear, drawIn(mode, true))), 60) << int(mode);
        EXPECT_EQ(partial(vxtest::render(m, clear, drawIn(mode, false))), 0) << int(mode);
    }
    // "Rough" is the fast draft: aliased whatever the quality.
    Image rough = vxtest::render(m, clear, drawIn(VX_MODE_ROUGH, true));
    EXPECT_EQ(coveredPixels(rough), coveredPixels(vxtest::render(m, clear, drawIn(0, false))));
}

TEST(Sort, OrdersTrianglesFarthestFirst) {
    Mesh theatre = vxtest::theatreMesh(kW, kH, 10, 10, 0.2f, 3);
    std::vector<MeshTriangle> before = theatre.triangles;
    __Sort(int32_t(theatre.triangles.size()), theatre.triangles.data(), theatre.vertices.data());
    auto depth = [&](const MeshTriangle &t) {
        return (theatre.vertices[t.a].z + theatre.vertices[t.b].z + theatre.vertices[t.c].z) / 3;
    };
    for (size_t i = 1; i < theatre.triangles.size(); ++i)
        EXPECT_GE(depth(theatre.triangles[i - 1]), depth(theatre.triangles[i]));
    // Still the same triangles.
    auto key = [](const MeshTriangle &t) {
        return (int64_t(t.a) << 40) ^ (int64_t(t.b) << 20) ^ t.c;
    };
    std::vector<int64_t> k0, k1;
    for (auto &t : before) k0.push_back(key(t));
    for (auto &t : theatre.triangles) k1.push_back(key(t));
    std::sort(k0.begin(), k0.end());
    std::sort(k1.begin(), k1.end());
    EXPECT_EQ(k0, k1);
}

// Many more triangles than one thread sorts, at a few depths only, some of them not drawable:
// equal depths keep their order and the bad ones come first, in their order, as a stable sort
// of the mean depths orders them.
TEST(Sort, KeepsTheOrderOfEqualDepthsInALargeMesh) {
    std::vector<MeshVertex> vertices(3000);
    for (size_t i = 0; i < vertices.size(); ++i) {
        vertices[i] = MeshVertex{};
        vertices[i].z = float(int(i % 7) - 3) * 0.5f;
    }
    vertices[17].z = NAN;
    std::vector<MeshTriangle> triangles;
    for (int32_t i = 0; i < 200000; ++i) {
        MeshTriangle t{(i * 7) % 3000, (i * 13 + 1) % 3000, (i * 31 + 2) % 3000, 0, 0};
        if (i % 997 == 0) t.b = -1;
        // The triangle's own number, to see its place afterwards.
        t.reserved = uint16_t(i), t.flags = uint16_t(i >> 16);
        triangles.push_back(t);
    }
    auto depth = [&](const MeshTriangle &t) {
        if (t.a < 0 || t.b < 0 || t.c < 0) return INFINITY;
        const float z = (vertices[t.a].z + vertices[t.b].z + vertices[t.c].z) / 3.0f;
        return std::isfinite(z) ? z : INFINITY;
    };
    std::vector<MeshTriangle> expected = triangles;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const MeshTriangle &x, const MeshTriangle &y) {
                         const float dx = depth(x), dy = depth(y);
                         return dx == INFINITY ? dy != INFINITY : dx > dy;
                     });
    __Sort(int32_t(triangles.size()), triangles.data(), vertices.data());
    auto number = [](const MeshTriangle &t) { return int(t.reserved) | int(t.flags) << 16; };
    size_t misplaced = 0;
    for (size_t i = 0; i < triangles.size(); ++i)
        misplaced += number(triangles[i]) != number(expected[i]);
    EXPECT_EQ(misplaced, 0u);
}

}  // namespace
