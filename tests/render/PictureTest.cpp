// What the frames of each plug-in look like through `main`: where the cloth lies and how it is lit.
#include <algorithm>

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

// "Glass" alone, every other control at its default, over a picture with detail: the cloth turns
// into glass that shows the layer beneath, and nothing outside the cloth changes.
TEST(Glass, OnAtTheDefaultsChangesTheClothAndNothingElse) {
    constexpr int kWidth = 320, kHeight = 180;
    PictureHarness h(PluginKind::Theatre, kWidth, kHeight);
    h.setFixed(h.ix.scaleX, 70);
    h.setFixed(h.ix.scaleY, 70);
    h.render(0);
    std::vector<int> coverage;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) coverage.push_back(h.alpha(x, y));

    fillPattern(h.input);
    auto picture = [&](bool glass) {
        h.set(h.ix.glass, glass ? 1 : 0);
        h.render(0);
        std::vector<PF_Pixel> out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) out.push_back(h.output.pixel8(x, y));
        return out;
    };
    const std::vector<PF_Pixel> off = picture(false), on = picture(true);
    double inside = 0;
    long insidePixels = 0, changedOutside = 0;
    for (size_t i = 0; i < off.size(); ++i) {
        const int d = std::abs(on[i].red - off[i].red) + std::abs(on[i].green - off[i].green) +
                      std::abs(on[i].blue - off[i].blue);
        if (coverage[i] == 255) inside += d, ++insidePixels;
        if (coverage[i] == 0) changedOutside += d != 0 || on[i].alpha != off[i].alpha;
    }
    ASSERT_GT(insidePixels, kWidth * kHeight / 3);
    EXPECT_GT(inside / double(insidePixels), 3 * 20.0) << "mean difference inside, 0 to 765";
    EXPECT_EQ(changedOutside, 0);
}

// From no transparency to full, glass turns from its own surface over the bent layer into the
// bent layer alone, step by even step: no jump anywhere on the way.
TEST(Glass, ChangesEvenlyAsTransparencyMoves) {
    constexpr int kWidth = 160, kHeight = 90;
    PictureHarness h(PluginKind::Theatre, kWidth, kHeight);
    fillPattern(h.input);
    h.set(h.ix.glass, 1);
    std::vector<double> steps;
    std::vector<PF_Pixel> last;
    for (int percent = 0; percent <= 100; percent += 10) {
        h.setFixed(h.ix.transparency, percent);
        h.render(0);
        std::vector<PF_Pixel> now;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) now.push_back(h.output.pixel8(x, y));
        if (!last.empty()) {
            double d = 0;
            for (size_t i = 0; i < now.size(); ++i)
                d += std::abs(now[i].red - last[i].red) + std::abs(now[i].green - last[i].green) +
                     std::abs(now[i].blue - last[i].blue);
            steps.push_back(d / double(now.size()));
        }
        last = std::move(now);
    }
    const double largest = *std::max_element(steps.begin(), steps.end());
    const double smallest = *std::min_element(steps.begin(), steps.end());
    EXPECT_GT(smallest, 1.0) << "every step of the slider shows";
    EXPECT_LT(largest, 1.5 * smallest) << "no step jumps";
}

}  // namespace
}  // namespace velumo::test
