// Controls at the ends of their valid ranges, through the host and `main`. The cloth may blow up
// into huge or non-finite numbers and leave the frame; every frame must still render inside its
// buffers, and the cloth comes back: with "Time dependent preview" on at the very next frame
// (each frame is simulated from the placed cloth), with it off at the next restart (frame 0, a
// new grid or flattened sequence data), since the stored cloth is continued as it stands.
#include <cmath>
#include <functional>
#include <optional>

#include "tests/render/RenderHarness.h"

namespace velumo::test {
namespace {

// "Weight", "Accelerator" ("Acceleration" in the drape set), "Gravity force" and "Wind force";
// a value left out keeps its default. Each alone is held by the cloth's links; a negative
// product of weight and accelerator drives the Verlet step away from rest, and with the forces
// at their ends the positions pass 1e6 within a dozen frames and turn non-finite within about
// sixty.
struct Extreme {
    const char *name;
    std::optional<double> weight, accelerator, gravity, wind;
    bool blowsUp;
};
const Extreme kExtremes[] = {
    {"WeightMin", -1000, {}, {}, {}, false},
    {"WeightMax", 1000, {}, {}, {}, false},
    {"AcceleratorMin", {}, -1000, {}, {}, false},
    {"AcceleratorMax", {}, 1000, {}, {}, false},
    {"GravityMin", {}, {}, -1000, {}, false},
    {"GravityMax", {}, {}, 1000, {}, false},
    {"WindMin", {}, {}, {}, -1000, false},
    {"WindMax", {}, {}, {}, 1000, false},
    {"AllMax", 1000, 1000, 1000, 1000, false},
    {"AllMin", -1000, -1000, -1000, -1000, false},
    {"NegativeWeightBlowsUp", -1000, 1000, 1000, 1000, true},
    {"NegativeAcceleratorBlowsUp", 1000, -1000, -1000, -1000, true},
};

// Sets the case's values and returns a function that puts the usual ones back.
std::function<void()> applyExtreme(RenderHarness &h, const Extreme &e) {
    std::vector<std::pair<int, ParamValue>> usual;
    auto apply = [&](int index, const std::optional<double> &value) {
        if (!value) return;
        usual.emplace_back(index, h.host->valueAt(index, 0));
        h.setFixed(index, *value);
    };
    apply(h.ix.weight, e.weight);
    apply(h.ix.accelerator, e.accelerator);
    apply(h.ix.gravity, e.gravity);
    apply(h.ix.wind, e.wind);
    return [&h, usual] {
        for (const auto &[index, value] : usual) h.host->setValue(index, value);
    };
}

bool finite(const SceneDump &scene) {
    for (const MeshVertex &v : scene.vertices) {
        for (float c : {v.x, v.y, v.z, v.nx, v.ny, v.nz}) {
            if (!std::isfinite(c)) return false;
        }
    }
    return true;
}

constexpr int kGrid = 12;
constexpr A_long kExtremeFrames = 70;
constexpr A_long kPreviewedFrame = 66;  // 264 steps from the placed cloth

void useGrid(RenderHarness &h) {
    h.set(h.ix.meshSizeX, kGrid);
    h.set(h.ix.meshSizeY, kGrid);
}

// Renders `frame` and checks what any frame must satisfy, whatever the cloth did.
SceneDump renderWithin(RenderHarness &h, A_long frame) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    std::vector<SceneDump> dumps = h.renderDumps(frame);
    EXPECT_TRUE(h.output.paddingIntact());
    EXPECT_TRUE(h.input.paddingIntact());
    EXPECT_EQ(dumps.size(), 1u);
    return dumps.empty() ? SceneDump{} : std::move(dumps[0]);
}

struct Case {
    PluginKind kind;
    const Extreme *extreme;
};

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (PluginKind kind : kAllPluginKinds) {
        for (const Extreme &e : kExtremes) cases.push_back({kind, &e});
    }
    return cases;
}

std::string caseName(const Case &c) {
    return std::string(pluginKindName(c.kind)) + c.extreme->name;
}
void PrintTo(const Case &c, std::ostream *os) {
    *os << caseName(c);
}

class ExtremeControl : public testing::TestWithParam<Case> {};

TEST_P(ExtremeControl, ContinuedClothRendersThroughAndRestartsPlaced) {
    const Extreme &e = *GetParam().extreme;
    RenderHarness h(GetParam().kind);
    useGrid(h);
    const SceneDump placed = renderWithin(h, 0);
    const auto restore = applyExtreme(h, e);
    bool stayedFinite = true;
    for (A_long frame = 1; frame <= kExtremeFrames && !HasFailure(); ++frame) {
        stayedFinite = finite(renderWithin(h, frame)) && stayedFinite;
    }
    EXPECT_EQ(stayedFinite, !e.blowsUp) << "the case is meant to reach non-finite numbers or not";

    restore();
    renderWithin(h, kExtremeFrames + 1);
    EXPECT_TRUE(sameCloth(renderWithin(h, 0), placed)) << "frame 0 puts the cloth back";
    EXPECT_TRUE(finite(renderWithin(h, 1)));
}

TEST_P(ExtremeControl, PreviewedFrameAfterTheValuesComeBackIsUntouchedByThem) {
    RenderHarness h(GetParam().kind), reference(GetParam().kind);
    for (RenderHarness *each : {&h, &reference}) {
        useGrid(*each);
        each->set(each->ix.timeDependentPreview, 1);
    }
    const auto restore = applyExtreme(h, *GetParam().extreme);
    EXPECT_EQ(finite(renderWithin(h, kPreviewedFrame)), !GetParam().extreme->blowsUp);
    restore();
    EXPECT_TRUE(sameCloth(renderWithin(h, kPreviewedFrame + 1),
                          renderWithin(reference, kPreviewedFrame + 1)));
}

INSTANTIATE_TEST_SUITE_P(Shipped, ExtremeControl, testing::ValuesIn(allCases()),
                         [](const auto &info) { return caseName(info.param); });

// "Scale X" and "Scale Y" at their minimum shrink the cloth to less than a pixel.
class SmallestScale : public testing::TestWithParam<PluginKind> {};

TEST_P(SmallestScale, EitherOrBothAxesAtTheMinimumRender) {
    for (int axes : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "axes " << axes);
        RenderHarness h(GetParam());
        if (axes & 1) h.setFixed(h.ix.scaleX, 0.001);
        if (axes & 2) h.setFixed(h.ix.scaleY, 0.001);
        for (A_long frame = 0; frame < 3; ++frame) renderWithin(h, frame);
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, SmallestScale, testing::ValuesIn(kAllPluginKinds),
                         [](const auto &info) { return std::string(pluginKindName(info.param)); });

}  // namespace
}  // namespace velumo::test
