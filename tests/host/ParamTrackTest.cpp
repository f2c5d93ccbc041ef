/*
 * Checks how a track, made of a constant and a list of timed keys, turns a time in seconds into a
 * value, and how such a value moves in and out of a PF_ParamDef. The tests build tracks by hand
 * and pass them to evaluateTrack with a parameter type, because the type decides whether two keys
 * are blended or the earlier one is held. Expected results are exact integers, so the rounding is
 * pinned too.
 */
#include <gtest/gtest.h>

#include "app/host/ParamTrack.h"

namespace velumo {
namespace {

ParamValue scalar(A_long v) {
    return ParamValue{v, 0, 0, {}};
}

TEST(ParamTrack, WithoutKeysTheConstantHoldsAtEveryTime) {
    const ParamTrack track{scalar(42), {}};
    for (double t : {-1.0, 0.0, 3.5})
        EXPECT_EQ(evaluateTrack(PF_Param_SLIDER, track, t), scalar(42));
}

TEST(ParamTrack, NumericTypesInterpolateLinearlyAndRound) {
    // Fixed 2.5 -> 7.5 over one second; keys are exact, ends are held.
    const ParamTrack track{scalar(0), {{1.0, scalar(0x28000)}, {2.0, scalar(0x78000)}}};
    struct Case {
        double seconds;
        A_long expected;
    } cases[] = {{0.0, 0x28000}, {1.0, 0x28000}, {1.25, 0x3C000},
                 {1.5, 0x50000}, {2.0, 0x78000}, {9.0, 0x78000}};
    // At 1.25 the result is 2.5 + 0.25 * 5 = 3.75, stored as 3.75 * 65536 = 0x3C000.
    for (const Case &c : cases) {
        EXPECT_EQ(evaluateTrack(PF_Param_FIX_SLIDER, track, c.seconds).scalar, c.expected)
            << "at " << c.seconds;
    }
    // 0 -> 3 at a third of the way is 1; at 0.5 it is 1.5, rounded away from zero to 2.
    const ParamTrack integer{scalar(0), {{0.0, scalar(0)}, {3.0, scalar(3)}}};
    EXPECT_EQ(evaluateTrack(PF_Param_SLIDER, integer, 1.0).scalar, 1);
    EXPECT_EQ(evaluateTrack(PF_Param_SLIDER, integer, 1.5).scalar, 2);
    const ParamTrack negative{scalar(0), {{0.0, scalar(-10)}, {1.0, scalar(-20)}}};
    EXPECT_EQ(evaluateTrack(PF_Param_ANGLE, negative, 0.5).scalar, -15);
}

TEST(ParamTrack, PointsAndColoursInterpolateEachComponent) {
    ParamValue a, b;
    a.x = 0;
    a.y = 100 << 16;
    a.color = {0, 0, 255, 10};
    b.x = 200 << 16;
    b.y = 0;
    b.color = {255, 100, 0, 10};
    const ParamTrack track{{}, {{0.0, a}, {1.0, b}}};
    // A quarter of the way, x has risen from 0 to 50 while y has fallen from 100 to 75, so swapped
    // components would show.
    const ParamValue point = evaluateTrack(PF_Param_POINT, track, 0.25);
    EXPECT_EQ(point.x, 50 << 16);
    EXPECT_EQ(point.y, 75 << 16);
    const PF_Pixel c = evaluateTrack(PF_Param_COLOR, track, 0.5).color;
    EXPECT_EQ(c.alpha, 128);  // 127.5 rounds up
    EXPECT_EQ(c.red, 50);
    EXPECT_EQ(c.green, 128);
    EXPECT_EQ(c.blue, 10);
}

TEST(ParamTrack, PopupsAndCheckBoxesHoldTheEarlierKey) {
    const ParamTrack track{scalar(1), {{0.0, scalar(1)}, {1.0, scalar(5)}, {2.0, scalar(3)}}};
    for (PF_ParamType type : {PF_Param_POPUP, PF_Param_CHECKBOX}) {
        // A blend would give 1 + 0.999 * 4, rounded to 5, so the 1 here proves that nothing is
        // interpolated.
        EXPECT_EQ(evaluateTrack(type, track, 0.999).scalar, 1);
        EXPECT_EQ(evaluateTrack(type, track, 1.0).scalar, 5);
        EXPECT_EQ(evaluateTrack(type, track, 1.9).scalar, 5);
        EXPECT_EQ(evaluateTrack(type, track, 7.0).scalar, 3);
    }
}

TEST(ParamTrack, KeysInAnyOrderAndTheLaterOfTwoKeysAtOneTime) {
    const ParamTrack track{
        scalar(0), {{2.0, scalar(200)}, {0.0, scalar(0)}, {1.0, scalar(10)}, {1.0, scalar(100)}}};
    EXPECT_EQ(evaluateTrack(PF_Param_SLIDER, track, 1.0).scalar, 100);
    EXPECT_EQ(evaluateTrack(PF_Param_SLIDER, track, 1.5).scalar, 150);
    // Before 1.0 the value heads for the first key listed at that time: halfway from 0 to 10 is 5,
    // where the later key would give 50.
    EXPECT_EQ(evaluateTrack(PF_Param_SLIDER, track, 0.5).scalar, 5);
}

TEST(ParamTrack, PointAndColourValuesKeepTheirComponentsApart) {
    PF_ParamDef def{};
    def.param_type = PF_Param_POINT;
    ParamValue p;
    p.x = 3;
    p.y = 4;
    storeValue(def, p);
    EXPECT_EQ(def.u.td.x_value, 3);
    EXPECT_EQ(def.u.td.y_value, 4);
    EXPECT_EQ(valueOf(def), p);
    // The same def is reused with the point already stored in it; valueOf must still return x and
    // y as 0 for the last comparison to hold.
    def.param_type = PF_Param_COLOR;
    p = {};
    p.color = {1, 2, 3, 4};
    storeValue(def, p);
    EXPECT_EQ(def.u.cd.value.alpha, 1);
    EXPECT_EQ(def.u.cd.value.blue, 4);
    EXPECT_EQ(valueOf(def), p);
}

}  // namespace
}  // namespace velumo
