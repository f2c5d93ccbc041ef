// What each plug-in hands Vexel3D and writes into the output, observed through `main`.
#include <algorithm>
#include <map>
#include <optional>

#include "tests/render/RenderHarness.h"

namespace velumo::test {
namespace {

// Renders through RenderHarness and compares three things with expected values: the scene the
// rasteriser received, the pixels in the output, and the host's record of layer check-outs and
// check-ins. RenderScene runs each test in both channel widths on a fresh harness, while
// RenderEachPlugin runs once per plug-in and builds harnesses to suit each test. Layers and
// failing callbacks have to be set up before the render they concern. Outputs are filled with the
// marks below beforehand, so that a pixel nobody wrote can be told from a drawn one.
constexpr PF_Pixel kUnwritten = {3, 250, 1, 249};
constexpr PF_Pixel16 kUnwritten16 = {3, 32001, 1, 31999};

void fillUnwritten(World &w) {
    if (w.depth() == BitDepth::Eight) {
        w.fill(kUnwritten);
    } else {
        w.fill16(kUnwritten16);
    }
}

// A pixel counts as unwritten only if all its channels still hold the mark, compared byte for
// byte.
bool isUnwritten(const World &w, int x, int y) {
    if (w.depth() == BitDepth::Eight) {
        const PF_Pixel &p = w.pixel8(x, y);
        return std::memcmp(&p, &kUnwritten, sizeof p) == 0;
    }
    const PF_Pixel16 &p = w.pixel16(x, y);
    return std::memcmp(&p, &kUnwritten16, sizeof p) == 0;
}

// A world's pixels in packed order: frames red, green, blue, alpha; textures blue, green, red,
// alpha; as bytes of the world's channel width.
std::vector<uint8_t> packed(const World &w, bool texture) {
    std::vector<uint8_t> out;
    // The sizes of the bytes appended follow from the channel type: one byte per channel for
    // PF_Pixel, two in the machine's own order for PF_Pixel16. Pixels are read one at a time, so
    // row padding never gets in.
    auto put = [&](auto... channels) {
        for (auto c : {channels...}) {
            const auto *bytes = reinterpret_cast<const uint8_t *>(&c);
            out.insert(out.end(), bytes, bytes + sizeof c);
        }
    };
    for (int y = 0; y < w.height(); ++y) {
        for (int x = 0; x < w.width(); ++x) {
            if (w.depth() == BitDepth::Eight) {
                const PF_Pixel p = w.pixel8(x, y);
                texture ? put(p.blue, p.green, p.red, p.alpha)
                        : put(p.red, p.green, p.blue, p.alpha);
            } else {
                const PF_Pixel16 p = w.pixel16(x, y);
                texture ? put(p.blue, p.green, p.red, p.alpha)
                        : put(p.red, p.green, p.blue, p.alpha);
            }
        }
    }
    return out;
}

struct Variant {
    PluginKind kind;
    BitDepth depth;
};
std::string variantName(const ::testing::TestParamInfo<Variant> &info) {
    return std::string(pluginKindName(info.param.kind)) +
           (info.param.depth == BitDepth::Eight ? "8" : "16");
}
// Each plug-in appears once per depth, which keeps the generated test names distinct.
const Variant kVariants[] = {
    {PluginKind::Theatre, BitDepth::Eight}, {PluginKind::Theatre, BitDepth::Sixteen},
    {PluginKind::Tableau, BitDepth::Eight}, {PluginKind::Tableau, BitDepth::Sixteen},
    {PluginKind::Drape, BitDepth::Eight},   {PluginKind::Drape, BitDepth::Sixteen},
};

// GoogleTest sets the parameter before it constructs the fixture, so the harness can be built from
// GetParam in a member initialiser.
class RenderScene : public ::testing::TestWithParam<Variant> {
  protected:
    // 41 wide: an odd width shows how the centre is rounded.
    RenderHarness h{GetParam().kind, 41, 30, GetParam().depth};
    bool deep() const { return GetParam().depth == BitDepth::Sixteen; }
};

TEST_P(RenderScene, FrameImagesAndArgumentsReachTheRasteriser) {
    // The marks make the check on the target meaningful: had the output's old pixels been passed
    // on, the target would not be all zero.
    fillUnwritten(h.output);
    const SceneDump d = h.render(0);
    const SceneDumpHeader &s = d.header;
    EXPECT_EQ(s.width, 41);
    EXPECT_EQ(s.height, 30);
    // 41 pixels of four channels give 164 in both depths.
    EXPECT_EQ(s.rowLength, 164);  // strides of 16-bit worlds were halved to channel values
    // 41 / 2 rounds down to 20.
    EXPECT_EQ(s.centreX, 20);
    EXPECT_EQ(s.centreY, 15);
    EXPECT_EQ(s.deep, deep() ? 1 : 0);
    EXPECT_EQ(s.quality, 1);
    EXPECT_EQ(s.multipleRefraction, 0);
    EXPECT_EQ(s.doubleSided, 1);
    EXPECT_EQ(s.materialCount, 1);
    EXPECT_EQ(s.lightCount, 1);
    const int sheets = h.kind == PluginKind::Theatre ? 2 : 1;
    const int columns = RenderHarness::kColumns, rows = RenderHarness::kRows;
    // A sheet of 6 x 5 points has 30 vertices and 2 x 5 x 4 = 40 triangles; the theatre's two
    // sheets double both.
    EXPECT_EQ(s.vertexCount, sheets * columns * rows);
    EXPECT_EQ(s.triangleCount, sheets * 2 * (columns - 1) * (rows - 1));
    EXPECT_EQ(d.background, packed(h.input, false));
    EXPECT_TRUE(std::all_of(d.target.begin(), d.target.end(), [](uint8_t b) { return b == 0; }))
        << "the target starts cleared";

    // No texture layer: empty maps, zero entries, no texture coordinates.
    for (const MaterialMap &map : d.materials.at(0).maps) EXPECT_STREQ(map.name, "");
    for (const SceneTexture &t : d.textures) EXPECT_EQ(t.present, 0);
    for (const MeshVertex &v : d.vertices) EXPECT_EQ(v.textured, 0);
    EXPECT_STREQ(d.materials[0].name, "Material#0");
    EXPECT_STREQ(d.lights.at(0).name, "LightOne");
}

TEST_P(RenderScene, OutputIsWrittenEverywhereAndRowPaddingNever) {
    // Frame 0 places the cloth and frame 1 follows it with a step. The marks are laid again for
    // each, since the first render has overwritten them.
    for (A_long frame : {0, 1}) {
        fillUnwritten(h.output);
        h.render(frame);
        int unwritten = 0;
        for (int y = 0; y < h.output.height(); ++y)
            for (int x = 0; x < h.output.width(); ++x) unwritten += isUnwritten(h.output, x, y);
        EXPECT_EQ(unwritten, 0) << "frame " << frame;
        EXPECT_TRUE(h.output.paddingIntact());
    }
}

// The layers of the four texture controls, each of its own size.
class TextureLayers {
  public:
    TextureLayers(RenderHarness &h, std::initializer_list<int> indices) {
        int width = 3;
        for (int index : indices) {
            // Widths count up from 3 in list order, so an image that lands in the wrong entry
            // shows by its size. The layers take the output's depth.
            auto [it, added] = worlds_.try_emplace(index, width++, 2, h.output.depth());
            fillPattern(it->second);
        }
        h.host->setLayerProvider([this](PF_ParamIndex index, double) -> std::optional<PF_LayerDef> {
            auto it = worlds_.find(index);
            // A control that was not listed has no layer, as when the user chose none.
            if (it == worlds_.end()) return std::nullopt;
            return it->second.layer();
        });
    }
    // Throws std::out_of_range for a control that was not listed.
    const World &at(int index) const { return worlds_.at(index); }

  private:
    std::map<int, World> worlds_;
};

TEST_P(RenderScene, OnlyAReflectionLayerLeavesTheMeshUntextured) {
    TextureLayers layers(h, {h.ix.textureReflection});
    const SceneDump d = h.render(0);
    // ASSERT stops at the first bad vertex instead of reporting each one.
    for (const MeshVertex &v : d.vertices) ASSERT_EQ(v.textured, 0);
    const SceneMaterial &m = d.materials.at(0);
    EXPECT_STREQ(m.maps[VX_MAP_REFLECT].name, "Reflect");
    EXPECT_FLOAT_EQ(m.maps[VX_MAP_REFLECT].amount, 0.3f);
    for (int slot : {VX_MAP_TEXTURE, VX_MAP_OPACITY, VX_MAP_BUMP})
        EXPECT_STREQ(m.maps[slot].name, "");
    const SceneTexture &t = d.textures[VX_TEX_REFLECT];
    EXPECT_EQ(t.present, 1);
    EXPECT_EQ(t.deep, deep() ? 1 : 0);
    // The only layer listed gets the first width, 3.
    EXPECT_EQ(t.width, 3);
    EXPECT_EQ(d.texturePixels[VX_TEX_REFLECT], packed(layers.at(h.ix.textureReflection), true));
    for (int entry : {VX_TEX_COLOR, VX_TEX_OPACITY, VX_TEX_BUMP})
        EXPECT_EQ(d.textures[entry].present, 0);
}

TEST_P(RenderScene, EveryLayerReachesItsEntryAndIsCheckedInInItsOrder) {
    const ParamIndices &ix = h.ix;
    TextureLayers layers(h, {ix.texture, ix.textureBump, ix.textureOpacity, ix.textureReflection});
    // Forgets calls logged earlier, so the orders compared below belong to this one render.
    h.host->clearCheckLogs();
    const SceneDump d = h.render(0);
    for (const MeshVertex &v : d.vertices) ASSERT_EQ(v.textured, 1);
    // The controls were listed as texture, bump, opacity, reflection, giving widths 3, 4, 5 and 6;
    // here they are paired with the rasteriser's entries, which come in another order.
    const std::pair<int, int> entryOfLayer[] = {{VX_TEX_COLOR, ix.texture},
                                                {VX_TEX_OPACITY, ix.textureOpacity},
                                                {VX_TEX_BUMP, ix.textureBump},
                                                {VX_TEX_REFLECT, ix.textureReflection}};
    for (auto [entry, index] : entryOfLayer) {
        EXPECT_EQ(d.textures[entry].width, layers.at(index).width()) << entry;
        EXPECT_EQ(d.texturePixels[entry], packed(layers.at(index), true)) << entry;
    }
    const SceneMaterial &m = d.materials.at(0);
    EXPECT_STREQ(m.maps[VX_MAP_TEXTURE].name, "Texture");
    EXPECT_STREQ(m.maps[VX_MAP_OPACITY].name, "Opacity");
    EXPECT_STREQ(m.maps[VX_MAP_BUMP].name, "Bump");
    EXPECT_FLOAT_EQ(m.maps[VX_MAP_BUMP].amount, 0.01f);

    std::vector<PF_ParamIndex> out, in;
    for (const CheckoutRecord &c : h.host->checkouts()) out.push_back(c.index);
    for (const CheckinRecord &c : h.host->checkins()) in.push_back(c.index);
    // Layers are checked out with bump before opacity but checked in with opacity before bump, so
    // the two lists are compared separately.
    EXPECT_EQ(out, (std::vector<PF_ParamIndex>{ix.texture, ix.textureBump, ix.textureOpacity,
                                               ix.textureReflection}));
    EXPECT_EQ(in, (std::vector<PF_ParamIndex>{ix.texture, ix.textureOpacity, ix.textureBump,
                                              ix.textureReflection}));
    // Each check-out must have been matched by a check-in.
    EXPECT_EQ(h.host->outstandingCheckouts(), 0);
}

INSTANTIATE_TEST_SUITE_P(Shipped, RenderScene, ::testing::ValuesIn(kVariants), variantName);

class RenderEachPlugin : public ::testing::TestWithParam<PluginKind> {};

TEST_P(RenderEachPlugin, DrawModeQualityAndSortFollowTheControls) {
    RenderHarness h(GetParam());
    // Choice 1 is the one case here that draws without a sort. Choice 0 lies below a popup's first
    // entry, and like 9 it must end in Phong mode.
    const struct {
        A_long choice;
        int mode, sorts;
    } cases[] = {{1, VX_MODE_ROUGH, 0},  {3, VX_MODE_WIRE, 1},  {5, VX_MODE_PHONG, 1},
                 {7, VX_MODE_BEZIER, 1}, {9, VX_MODE_PHONG, 1}, {0, VX_MODE_PHONG, 1}};
    for (const auto &c : cases) {
        // The change is made on the parameters of this one render, so the host's stored values
        // stay as they were for the next case.
        const auto dumps = h.renderChanged(0, [&](PF_InData &in, ParamList &params) {
            params[static_cast<std::size_t>(h.ix.renderingMode)].u.pd.value = c.choice;
            in.quality = PF_Quality_LO;
        });
        ASSERT_EQ(dumps.size(), 1u);
        EXPECT_EQ(dumps[0].header.drawMode, c.mode) << c.choice;
        EXPECT_EQ(dumps[0].header.sortCalls, c.sorts) << c.choice;
        // Low quality arrives as 0, where the unchanged settings in RenderScene give 1.
        EXPECT_EQ(dumps[0].header.quality, 0);
    }
}

TEST_P(RenderEachPlugin, TheResultIsTheLastCheckInsAnswer) {
    RenderHarness h(GetParam());
    // An error from the first of the four check-ins is overwritten by the later ones, so the
    // render answers with no error. Failing the fourth, below, leaves its error as the answer. The
    // scene is drawn in both cases.
    h.host->failCallback(HostCallback::CheckinParam, 1, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(h.renderDumps(0, PF_Err_NONE).size(), 1u);
    h.host->failCallback(HostCallback::CheckinParam, 4, PF_Err_INVALID_INDEX);
    EXPECT_EQ(h.renderDumps(1, PF_Err_INVALID_INDEX).size(), 1u);
    // Check-out errors go no further: the layers are simply absent.
    h.host->failCallback(HostCallback::CheckoutParam, 1, PF_Err_OUT_OF_MEMORY, 4);
    EXPECT_EQ(h.renderDumps(2, PF_Err_NONE).size(), 1u);
}

// Wider than the rasteriser draws: the frame cannot be made, which the render reports (after
// the host's own check-in error, if any) while the output shows the input layer.
TEST_P(RenderEachPlugin, AFramePastTheRasterisersLimitIsAnErrorShowingTheInput) {
    RenderHarness h(GetParam(), 32769, 2);
    // The input pattern has alpha 255 and this fill has alpha 3, so an output left untouched
    // cannot pass for the input.
    h.output.fill(PF_Pixel{3, 250, 1, 249});
    h.renderDumps(0, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(h.host->outstandingCheckouts(), 0);
    for (int y = 0; y < h.output.height(); ++y) {
        // Every 97th column is compared, 338 in each row, which keeps the test quick on so wide a
        // frame.
        for (int x = 0; x < h.output.width(); x += 97) {
            const PF_Pixel o = h.output.pixel8(x, y), i = h.input.pixel8(x, y);
            ASSERT_EQ(std::memcmp(&o, &i, sizeof o), 0) << x << "," << y;
        }
    }
    EXPECT_TRUE(h.output.paddingIntact());
    // Both errors occur in this render, and the one from the check-in must win over running out of
    // memory.
    h.host->failCallback(HostCallback::CheckinParam, 4, PF_Err_INVALID_INDEX);
    h.renderDumps(1, PF_Err_INVALID_INDEX);
}

TEST_P(RenderEachPlugin, NoRecordDrawsNothingAndChecksEveryLayerIn) {
    RenderHarness h(GetParam());
    fillUnwritten(h.output);
    h.host->clearCheckLogs();
    // When locking the sequence handle fails, the render has no record to draw from. The check-in
    // failure armed next shows that the layers are still returned and that the last answer still
    // becomes the result.
    h.host->failCallback(HostCallback::LockHandle, 1);
    h.host->failCallback(HostCallback::CheckinParam, 4, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(h.renderDumps(0, PF_Err_BAD_CALLBACK_PARAM).empty());
    EXPECT_EQ(h.host->checkins().size(), 4u);
    EXPECT_EQ(h.host->outstandingCheckouts(), 0);
    // The theatre leaves the output as the host gave it; the others have cleared it already.
    const bool theatre = GetParam() == PluginKind::Theatre;
    for (int y = 0; y < h.output.height(); ++y) {
        for (int x = 0; x < h.output.width(); ++x) {
            const PF_Pixel p = h.output.pixel8(x, y);
            const PF_Pixel expected = theatre ? kUnwritten : PF_Pixel{0, 0, 0, 0};
            ASSERT_EQ(std::memcmp(&p, &expected, sizeof p), 0) << x << "," << y;
        }
    }
    EXPECT_TRUE(h.output.paddingIntact());
}

// The same frame in 8 and 16 bits: the deep path (halved strides, 16-bit copies and marks)
// draws the same picture up to rounding.
TEST_P(RenderEachPlugin, EightAndSixteenBitFramesAgree) {
    RenderHarness eight(GetParam(), 48, 32, BitDepth::Eight);
    RenderHarness sixteen(GetParam(), 48, 32, BitDepth::Sixteen);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 48; ++x) {
            const PF_Pixel p = eight.input.pixel8(x, y);
            // Rounds to the nearest 16-bit value, so 255 becomes exactly 32768 and 128 becomes
            // 16448. This overwrites the harness's own 16-bit pattern, which does not match the
            // 8-bit one.
            auto deep = [](A_u_char v) { return static_cast<A_u_short>((v * 32768 + 127) / 255); };
            sixteen.input.pixel16(x, y) = {deep(p.alpha), deep(p.red), deep(p.green), deep(p.blue)};
        }
    }
    // The frames run in order so that the simulation takes its steps; only the pictures of frame 2
    // are compared.
    for (A_long frame : {0, 1, 2}) {
        eight.render(frame);
        sixteen.render(frame);
    }
    int worst = 0, differing = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 48; ++x) {
            const PF_Pixel a = eight.output.pixel8(x, y);
            const PF_Pixel16 b = sixteen.output.pixel16(x, y);
            const int pairs[4][2] = {
                {a.alpha, b.alpha}, {a.red, b.red}, {a.green, b.green}, {a.blue, b.blue}};
            int pixelWorst = 0;
            for (const auto &c : pairs) {
                // The inverse of the widening above, rounded: 16448 comes back as 128.
                const int narrowed = (c[1] * 255 + 16384) / 32768;
                pixelWorst = std::max(pixelWorst, std::abs(narrowed - c[0]));
            }
            worst = std::max(worst, pixelWorst);
            // A pixel counts once, by its worst channel, and only when that is off by more than 2.
            differing += pixelWorst > 2;
        }
    }
    // Allows 15 of the 1536 pixels to differ.
    EXPECT_LE(differing, 48 * 32 / 100) << "worst channel difference " << worst;
    // Two renders that both left the input as it was would also agree, so the centre pixel must
    // differ from the input's red of 96.
    EXPECT_NE(eight.output.pixel8(24, 16).red, eight.input.pixel8(24, 16).red) << "cloth drawn";
}

INSTANTIATE_TEST_SUITE_P(Shipped, RenderEachPlugin, ::testing::ValuesIn(kAllPluginKinds),
                         [](const auto &info) { return std::string(pluginKindName(info.param)); });

}  // namespace
}  // namespace velumo::test
