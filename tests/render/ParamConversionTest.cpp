// Parameter values to simulation, placement, material and light values.
#include <gtest/gtest.h>

#include <cmath>

#include "Vexel3D.h"
#include "cloth/ClothState.h"
#include "render/ParamConversion.h"
#include "tests/render/ParamsFixture.h"

namespace {
// A parameter figure in 16.16 fixed point: 10 becomes 10 x 65536 = 655360.
constexpr PF_Fixed fx(double v) {
    return fixed(v);
}

// Choices count from 1, and whatever lies outside 1 to 7 falls back to Phong. 263 is 256 + 7: cut
// down to eight bits before the range check it would pass for 7 and come out as Bezier.
TEST(ParamConversion, DrawModeOfEveryChoiceAndOutOfRange) {
    const struct {
        A_long choice;
        uint8_t mode;
    } cases[] = {{1, VX_MODE_ROUGH}, {2, VX_MODE_LINE},    {3, VX_MODE_WIRE},   {4, VX_MODE_FLAT},
                 {5, VX_MODE_PHONG}, {6, VX_MODE_PATCHES}, {7, VX_MODE_BEZIER}, {0, VX_MODE_PHONG},
                 {8, VX_MODE_PHONG}, {-3, VX_MODE_PHONG},  {263, VX_MODE_PHONG}};
    for (const auto &c : cases) EXPECT_EQ(drawModeOfChoice(c.choice), c.mode) << c.choice;
}

TEST(ParamConversion, TheatreValuesReachClothAndSettings) {
    // Width and height differ so that a conversion using the wrong one shows in the scales and
    // offsets below. Parameters not set here keep what the fixture gives them.
    ParamsFixture p(rowsOf(theatreLayout(false)), 1000, 400);
    const ParamIndices &ix = kTheatreIndices;
    p[ix.blindFrequency].u.pd.value = 2;
    p[ix.meshSizeX].u.sd.value = 7;
    p[ix.meshSizeY].u.sd.value = 9;
    p[ix.weight].u.fd.value = fx(10);
    p[ix.accelerator].u.fd.value = fx(50);
    p[ix.windDirectionXZ].u.fd.value = fx(90);
    p[ix.position].u.td.x_value = fx(600);
    p[ix.position].u.td.y_value = fx(150);
    p[ix.scaleX].u.fd.value = fx(100);
    p[ix.scaleY].u.fd.value = fx(50);
    p[ix.rotationZ].u.ad.value = fx(90);
    p[ix.checkSelfIntersection].u.bd.value = 1;
    p[ix.timeDependentPreview].u.bd.value = 1;
    p[ix.bumpPercent].u.fd.value = fx(10);
    p[ix.transparency].u.fd.value = fx(50);
    p[ix.glass].u.bd.value = 1;
    // PF_Pixel lists alpha first, so this is red 255, green 51 and blue 0. Divided by 255 they
    // give the 1.0, 0.2 and 0.0 expected of s.diffuse.
    p[ix.diffuse].u.cd.value = PF_Pixel{0, 255, 51, 0};

    ClothState cloth = newClothState();
    FrameSettings s;
    convertParams(p.data(), ix, VariantTheatre, 1000, 400, cloth, s);
    EXPECT_EQ(cloth.tieFrequency, 2);
    EXPECT_EQ(cloth.motionEnabled, 1);
    EXPECT_FLOAT_EQ(cloth.motionSpeed, 0.0025f);  // "Motion speed " 2.5
    EXPECT_FLOAT_EQ(cloth.foldingSpeed, 0.0025f);
    // Whole numbers are exact in 16.16 and in float, so plain equality holds here.
    EXPECT_EQ(cloth.freeWeight, 10.0f);
    EXPECT_FLOAT_EQ(cloth.gravity, 9.8f);
    EXPECT_FLOAT_EQ(cloth.accelerator, 0.5f);
    // "Wind direction XY" 90 blows along +x; XZ 90 degrees gives the full depth component.
    EXPECT_FLOAT_EQ(cloth.wind[0], 10.0f);
    // The cosine and sine of a right angle in floating point miss 0 by a little, and a comparison
    // in units of the last place allows almost nothing around 0, so a fixed tolerance is used.
    EXPECT_NEAR(cloth.wind[1], 0.0f, 1e-6f);
    EXPECT_NEAR(cloth.wind[2], 10.0f, 1e-5f);
    EXPECT_FLOAT_EQ(cloth.renderScaleX, 200.0f);  // 100 x 1000 / 500
    EXPECT_FLOAT_EQ(cloth.renderScaleY, 40.0f);   // 50 x 400 / 500
    EXPECT_EQ(s.offsetX, 100.0f);                 // 600 - 1000 / 2
    // 150 - 400 / 2: the offset is measured from the layer's centre, and a position above it is
    // negative.
    EXPECT_EQ(s.offsetY, -50.0f);
    EXPECT_EQ(s.rotationX, 0.0f);
    EXPECT_FLOAT_EQ(s.rotationZ, 3.141592f / 2);
    EXPECT_EQ(s.columns, 7);
    EXPECT_EQ(s.rows, 9);
    // The self-intersection checkbox becomes mode 2 when on and 1 when off, as the drape test
    // below shows, not 1 and 0.
    EXPECT_EQ(s.collisionMode, 2);
    EXPECT_EQ(s.schedule, 1);
    EXPECT_EQ(s.fixationMode, 8);
    EXPECT_EQ(s.drawMode, VX_MODE_PHONG);
    EXPECT_FLOAT_EQ(s.bumpPercent, 0.01f);
    EXPECT_FLOAT_EQ(s.texturePercent, 1.0f);
    // Percent over 100 with the sign turned: 50 becomes -0.5, while bumpPercent above keeps its
    // sign.
    EXPECT_FLOAT_EQ(s.transparency, -0.5f);
    EXPECT_EQ(s.glass, 1);
    EXPECT_FLOAT_EQ(s.shininess, 1.5f);  // theatre default 15
    EXPECT_FLOAT_EQ(s.selfIllumination, 0.25f);
    EXPECT_FLOAT_EQ(s.refraction, -5.0f);
    EXPECT_FLOAT_EQ(s.opticalCoefficient, 1.5f);
    EXPECT_FLOAT_EQ(s.aberration, 20.0f);
    EXPECT_FLOAT_EQ(s.reflectionPercent, 0.3f);
    EXPECT_EQ(s.diffuse[0], 1.0f);
    EXPECT_FLOAT_EQ(s.diffuse[1], 0.2f);
    EXPECT_EQ(s.diffuse[2], 0.0f);
    EXPECT_FLOAT_EQ(s.lightIntensity, 1.0f);
    EXPECT_FLOAT_EQ(s.rotateWV, 3.141592f / 4);
}

// The same conversion with another variant and index table. The two speeds are given values of
// opposite sign beforehand, so that a write to either, or a swap of the two, would show.
TEST(ParamConversion, DrapeTakesItsFixationAndLeavesTheMotionAlone) {
    ParamsFixture p(rowsOf(drapeLayout()), 200, 100);
    const ParamIndices &ix = kDrapeIndices;
    p[ix.drapeFixation].u.pd.value = 3;
    p[ix.checkSelfIntersection].u.bd.value = 0;
    p[ix.renderingMode].u.pd.value = 1;
    ClothState cloth = newClothState();
    cloth.motionSpeed = 7.0f;
    cloth.foldingSpeed = -7.0f;

    FrameSettings s;
    // `cloth` goes in already filled and is changed in place, so fields the variant does not own
    // must come out as they went in.
    convertParams(p.data(), ix, VariantDrape, 200, 100, cloth, s);
    EXPECT_EQ(s.fixationMode, 3);
    EXPECT_EQ(s.collisionMode, 1);
    EXPECT_EQ(s.drawMode, VX_MODE_ROUGH);
    EXPECT_EQ(cloth.tieFrequency, 1);
    EXPECT_EQ(cloth.motionEnabled, 0);
    EXPECT_EQ(cloth.motionSpeed, 7.0f);
    EXPECT_EQ(cloth.foldingSpeed, -7.0f);
    // 2.15 x 65536 is 140902.4, stored as 140902, which reads back as about 2.149994. That is too
    // far off for EXPECT_FLOAT_EQ.
    EXPECT_NEAR(cloth.freeWeight, 2.15f, 1e-4f);  // the nearest 16.16 figure
    EXPECT_FLOAT_EQ(cloth.windForce, 100.0f);
    EXPECT_FLOAT_EQ(s.selfIllumination, 0.3f);
    // The default position is the layer's centre: no offset.
    EXPECT_EQ(s.offsetX, 0.0f);
    // With a layer of 200 x 100 the centre is (100, 50), and 50 - 100 / 2 is exactly 0.
    EXPECT_EQ(s.offsetY, 0.0f);
}
}  // namespace
