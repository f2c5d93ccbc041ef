// What the frames of each plug-in look like through `main`: where the cloth lies and how it is lit.
#include "tests/render/RenderHarness.h"

namespace velumo::test {
namespace {

// A harness at the plug-in's own mesh size over a transparent input, so that the output's alpha
// is the cloth's coverage.
struct PictureHarness : RenderHarness {
    PictureHarness(PluginKind kind, int width, int height) : RenderHarness(kind, width, height) {
        set(ix.meshSizeX, 40);
        set(ix.meshSizeY, 40);
        input.fill(PF_Pixel{0, 0, 0, 0});
    }
    int alpha(int x, int y) const { return output.pixel8(x, y).alpha; }
};

long uncoveredPixels(const PictureHarness &h) {
    long open = 0;
    for (int y = 0; y < h.output.height(); ++y)
        for (int x = 0; x < h.output.width(); ++x) open += h.alpha(x, y) != 255;
    return open;
}

struct Coverage {
    PluginKind kind;
    int width, height;
};

class ClosedCloth : public ::testing::TestWithParam<Coverage> {};

TEST_P(ClosedCloth, CoversEveryPixelAtFrameZero) {
    const Coverage c = GetParam();
    PictureHarness h(c.kind, c.width, c.height);
    if (c.kind == PluginKind::Drape) h.set(h.ix.drapeFixation, 13);  // "Top solid"
    h.render(0);
    EXPECT_EQ(uncoveredPixels(h), 0) << "the layer beneath shows through the closed cloth";
}

INSTANTIATE_TEST_SUITE_P(Shipped, ClosedCloth,
                         ::testing::Values(Coverage{PluginKind::Theatre, 1920, 1080},
                                           Coverage{PluginKind::Theatre, 3840, 2160},
                                           Coverage{PluginKind::Tableau, 1920, 1080},
                                           Coverage{PluginKind::Tableau, 3840, 2160},
                                           Coverage{PluginKind::Drape, 1920, 1080},
                                           Coverage{PluginKind::Drape, 3840, 2160}),
                         [](const ::testing::TestParamInfo<Coverage> &info) {
                             return std::string(pluginKindName(info.param.kind)) +
                                    std::to_string(info.param.width);
                         });

// The right sheet lies deeper than the left; drawn smaller, its hem would hang higher.
TEST(TheatreSheets, HemsHangAtTheSameHeight) {
    PictureHarness h(PluginKind::Theatre, 960, 540);
    h.setFixed(h.ix.scaleY, 80);
    h.render(0);
    auto hem = [&](int x) {
        int lowest = -1;
        for (int y = 0; y < h.output.height(); ++y)
            if (h.alpha(x, y) >= 128) lowest = y;
        return lowest;
    };
    const int left = hem(h.output.width() / 4), right = hem(h.output.width() * 3 / 4);
    ASSERT_GT(left, h.output.height() / 2);
    EXPECT_LT(left, h.output.height() - 1) << "the hem lies inside the frame";
    EXPECT_EQ(left, right);
}

}  // namespace
}  // namespace velumo::test
