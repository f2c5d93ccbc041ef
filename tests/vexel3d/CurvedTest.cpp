// "Patches" and "Bezier" draw curved surfaces through a coarse mesh: their outlines follow the
// surface that the normals describe, where "Phong" shows the flat facets' polygon.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/vexel3d/support/Scenes.h"

namespace {

using namespace vxtest;

// A hemisphere of radius r facing the viewer, in `rings` x `slices` cells, with its true normals.
Mesh hemisphere(float r, int rings, int slices) {
    Mesh m;
    const float pi = 3.14159265f;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= slices; ++j) {
            float theta = 0.5f * pi * float(i) / float(rings),
                  phi = 2 * pi * float(j) / float(slices);
            float nx = std::sin(theta) * std::cos(phi), ny = std::sin(theta) * std::sin(phi);
            float nz = -std::cos(theta);
            MeshVertex v{};
            v.x = r * nx, v.y = r * ny, v.z = kPlane + r + r * nz;
            v.normalCount = 1;
            v.nx = nx, v.ny = ny, v.nz = nz;
            m.vertices.push_back(v);
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < slices; ++j) {
            int n = i * (slices + 1) + j;
            m.triangles.push_back({n, n + slices + 1, n + 1, 0, 0});
            m.triangles.push_back({n + 1, n + slices + 1, n + slices + 2, 0, 0});
        }
    return m;
}

TEST(Curved, CoarseMeshOutlineComesCloserToTheTrueSurface) {
    // The disc the rim projects to in the parallel view.
    const float r = 40;
    const double disc = 3.14159265 * r * r;
    Mesh ball = hemisphere(r, 4, 8);
    Image clear = blank(kW, kH, false);
    Draw d;
    d.sort = false;
    d.mode = VX_MODE_PHONG;
    double flatError = std::fabs(alphaSum(render(ball, clear, d)) - disc) / disc;
    EXPECT_GT(flatError, 0.05) << "an octagon falls short of its circle";
    for (uint8_t mode : {VX_MODE_PATCHES, VX_MODE_BEZIER}) {
        d.mode = mode;
        double curvedError = std::fabs(alphaSum(render(ball, clear, d)) - disc) / disc;
        EXPECT_LT(curvedError, flatError / 3) << int(mode);
    }
}

TEST(Curved, NeighboursMeetWithoutPinholes) {
    // A coarse waved sheet covering the frame: every pixel inside it stays covered.
    Mesh sheet = sheetMesh(kW, kH, 6, 5, 0.3f, 2);
    Image clear = blank(kW, kH, false);
    for (uint8_t mode : {VX_MODE_PATCHES, VX_MODE_BEZIER})
        for (bool hq : {false, true}) {
            Draw d;
            d.mode = mode, d.highQuality = hq;
            Image out = render(sheet, clear, d);
            for (int y = 10; y < kH - 10; ++y)
                for (int x = 10; x < kW - 10; ++x)
                    ASSERT_EQ(out.alpha8(x, y), 255) << int(mode) << " " << x << "," << y;
        }
}

}  // namespace
