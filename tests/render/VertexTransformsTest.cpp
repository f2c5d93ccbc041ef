// Rotations and translation of the render mesh.
#include <gtest/gtest.h>

#include <cmath>

#include "render/VertexTransforms.h"

namespace {
// The normal is stored even for a count of 0, so a test can see that a rotation leaves it alone.
MeshVertex vertexAt(float x, float y, float z, uint8_t normalCount, float nx, float ny, float nz) {
    MeshVertex v{};
    v.x = x, v.y = y, v.z = z;
    v.normalCount = normalCount;
    v.nx = nx, v.ny = ny, v.nz = nz;
    return v;
}

TEST(VertexTransforms, QuarterTurnAboutZIsClockwiseOnScreen) {
    MeshVertex v = vertexAt(1, 0, 0, 1, 1, 0, 0);
    rotateVerticesZ(3.141592f / 2, 1, &v);
    // The tolerance covers the angle: 3.141592 / 2 is about 3e-7 short of a right angle, so the
    // cosine is not quite zero.
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, 1.0f, 1e-6f);
    EXPECT_NEAR(v.nx, 0.0f, 1e-6f);
    EXPECT_NEAR(v.ny, 1.0f, 1e-6f);
    EXPECT_EQ(v.z, 0.0f);
}

// Each rotation turns its own pair (p toward q) in float32 from the old values, and the normal
// only where the vertex carries one.
TEST(VertexTransforms, EachRotationTurnsItsPlaneOnly) {
    struct Case {
        void (*rotate)(float, int32_t, MeshVertex *);
        float MeshVertex::*p, MeshVertex::*q, MeshVertex::*untouched;
        float MeshVertex::*np, MeshVertex::*nq;
    };
    // The Y rotation turns x toward z, the opposite sense to a right-handed turn about y, while
    // the X and Z rotations follow the right-handed one.
    const Case cases[] = {
        {rotateVerticesX, &MeshVertex::y, &MeshVertex::z, &MeshVertex::x, &MeshVertex::ny,
         &MeshVertex::nz},
        {rotateVerticesY, &MeshVertex::x, &MeshVertex::z, &MeshVertex::y, &MeshVertex::nx,
         &MeshVertex::nz},
        {rotateVerticesZ, &MeshVertex::x, &MeshVertex::y, &MeshVertex::z, &MeshVertex::nx,
         &MeshVertex::ny},
    };
    const float angle = 0.7f;
    const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    for (const Case &k : cases) {
        MeshVertex v[2] = {vertexAt(3, -2, 5, 2, 0.6f, -0.8f, 0.25f),
                           vertexAt(3, -2, 5, 0, 0.6f, -0.8f, 0.25f)};
        // Saved because the rotation works in place; it serves both vertices, which differ only in
        // their normal count.
        const MeshVertex before = v[0];
        k.rotate(angle, 2, v);
        for (const MeshVertex &after : v) {
            EXPECT_EQ(after.*k.p, before.*k.p * c - before.*k.q * s);
            // Needs the old p. For the X rotation, p = -2 and q = 5 become about -4.751 and 2.536;
            // feeding the new p into this line would give about 0.764 instead.
            EXPECT_EQ(after.*k.q, before.*k.p * s + before.*k.q * c);
            EXPECT_EQ(after.*k.untouched, before.*k.untouched);
        }
        EXPECT_EQ(v[0].*k.np, before.*k.np * c - before.*k.nq * s);
        EXPECT_EQ(v[0].*k.nq, before.*k.np * s + before.*k.nq * c);
        EXPECT_EQ(v[1].*k.np, before.*k.np);  // normal count 0: no normal to turn
        EXPECT_EQ(v[1].*k.nq, before.*k.nq);
        EXPECT_EQ(v[0].normalCount, 2);
    }
}

TEST(VertexTransforms, TranslationMovesPositionsOnly) {
    MeshVertex v[2] = {vertexAt(1, 2, 3, 1, 0, 0, 1), vertexAt(-1, -2, -3, 0, 0, 0, 0)};
    translateVertices(10, -20, 0.5f, 2, v);
    EXPECT_EQ(v[0].x, 11.0f);
    EXPECT_EQ(v[0].y, -18.0f);
    EXPECT_EQ(v[0].z, 3.5f);
    EXPECT_EQ(v[1].x, 9.0f);
    EXPECT_EQ(v[1].y, -22.0f);
    EXPECT_EQ(v[1].z, -2.5f);
    // A normal is a direction, so moving the vertex leaves it as it was.
    EXPECT_EQ(v[0].nz, 1.0f);
}
}  // namespace
