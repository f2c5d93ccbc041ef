// The frei0r filter modules as a host loads them (dlopen, the f0r_* entry points), checked
// against the plug-in modules driven directly by the host library.
#include <dlfcn.h>

extern "C" {
#include <frei0r.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/ControlValue.h"
#include "app/cli/Image.h"
#include "app/cli/ImageFiles.h"
#include "app/host/EffectHost.h"
#include "app/host/ShippedPlugins.h"
#include "frei0r/Frei0rParams.h"

namespace velumo::frei0r {
namespace {

// Frames are compared bit for bit between two routes. One loads a module through Filter, makes
// settings with apply and draws with filterFrames; the other drives the plug-in through EffectHost
// in directFrames. Both draw over the same inputFrame pictures, and differences reports the first
// frame that departs. The remaining tests compare the filter with itself under other times,
// orders, threads and inputs, or check the parameter list and the conversion of values without
// drawing. Every picture has this one size, so frames from different runs can be compared pixel by
// pixel.
constexpr int kWidth = 96, kHeight = 64;
using Frame = std::vector<std::uint32_t>;

// Holds one loaded module and its entry points. The pointers lead into the module's code, so the
// object has to outlive each instance built through construct, and each instance needs its own
// destruct before that.
struct Filter {
    void *handle = nullptr;
    int (*init)();
    void (*pluginInfo)(f0r_plugin_info_t *);
    void (*paramInfo)(f0r_param_info_t *, int);
    f0r_instance_t (*construct)(unsigned, unsigned);
    void (*destruct)(f0r_instance_t);
    void (*setParam)(f0r_instance_t, f0r_param_t, int);
    void (*getParam)(f0r_instance_t, f0r_param_t, int);
    void (*update)(f0r_instance_t, double, const uint32_t *, uint32_t *);

    explicit Filter(const std::string &file) {
        const auto path = programFolder() / file;
        // RTLD_NOW makes an unresolved symbol fail here, with a message from dlerror, rather than
        // in the middle of a test. RTLD_LOCAL keeps the f0r_* names, which every module exports
        // alike, out of the global scope.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw std::runtime_error(dlerror());
        // Looks a name up through this handle, so the symbol comes from this module and not from
        // another one loaded beside it. A missing entry point throws with its name instead of
        // leaving a null pointer to be called later.
        auto need = [this](const char *name) {
            void *symbol = dlsym(handle, name);
            if (!symbol) throw std::runtime_error(std::string("no ") + name);
            return symbol;
        };
        init = reinterpret_cast<decltype(init)>(need("f0r_init"));
        pluginInfo = reinterpret_cast<decltype(pluginInfo)>(need("f0r_get_plugin_info"));
        paramInfo = reinterpret_cast<decltype(paramInfo)>(need("f0r_get_param_info"));
        construct = reinterpret_cast<decltype(construct)>(need("f0r_construct"));
        destruct = reinterpret_cast<decltype(destruct)>(need("f0r_destruct"));
        setParam = reinterpret_cast<decltype(setParam)>(need("f0r_set_param_value"));
        getParam = reinterpret_cast<decltype(getParam)>(need("f0r_get_param_value"));
        update = reinterpret_cast<decltype(update)>(need("f0r_update"));
        // A zero result counts as failure. The call comes before any instance is built, as the
        // frei0r interface requires.
        if (!init()) throw std::runtime_error("f0r_init failed");
    }
    ~Filter() { dlclose(handle); }

    // Searches the module's own list for an exact match, so case, spelling and spaces count: the
    // theatre's "Motion speed " is found only with its trailing space. An unknown name throws, so
    // a mistyped setting fails the test instead of being left out.
    int indexOf(const std::string &name) const {
        f0r_plugin_info_t info{};
        pluginInfo(&info);
        for (int i = 0; i < info.num_params; ++i) {
            f0r_param_info_t p{};
            paramInfo(&p, i);
            if (name == p.name) return i;
        }
        throw std::runtime_error("no parameter " + name);
    }
};

// A setting in frei0r form: a double, or a string (choices, texture files).
struct Setting {
    // With the text left empty the setting is a number; with a text given, apply ignores the
    // number, which is why choices are written with a 0 in its place.
    Setting(std::string n, double v, std::string t = {})
        : name(std::move(n)), number(v), text(std::move(t)) {}
    std::string name;
    double number;
    std::string text;
};

// Makes the settings in the order given, so a name listed twice is set twice on the same instance.
// ChoicesByNameOrNumber relies on that to send a bad choice after a good one.
void apply(const Filter &filter, f0r_instance_t instance, const std::vector<Setting> &settings) {
    for (const Setting &s : settings) {
        const int index = filter.indexOf(s.name);
        if (!s.text.empty()) {
            const char *text = s.text.c_str();
            // A frei0r string parameter is passed as the address of a char pointer, not as the
            // characters themselves. The cast only drops the const that the interface has no place
            // for.
            filter.setParam(instance, const_cast<char **>(&text), index);
        } else {
            // Passed by address as a double, the form frei0r uses for sliders and for switches, so
            // a checkbox is turned on with 1.
            double value = s.number;
            filter.setParam(instance, &value, index);
        }
    }
}

// A picture that changes from frame to frame, so that a frame drawn over the wrong input shows.
Frame inputFrame(int frame) {
    Frame pixels(kWidth * kHeight);
    auto *bytes = reinterpret_cast<std::uint8_t *>(pixels.data());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x, bytes += 4) {
            // Samples lie in memory as red, green, blue, alpha. Red moves by 7 a frame and wraps
            // at 256: x = 95 in frame 11 gives 190 + 77 = 267, stored as 11.
            bytes[0] = static_cast<std::uint8_t>(x * 2 + frame * 7);
            bytes[1] = static_cast<std::uint8_t>(y * 3);
            bytes[2] = static_cast<std::uint8_t>((x ^ y) + frame);
            bytes[3] = 255;
        }
    return pixels;
}

// Frames through the filter: `frames` in the order asked, at 25 frames per second.
std::vector<Frame> filterFrames(const Filter &filter, const std::vector<Setting> &settings,
                                const std::vector<int> &frames) {
    // One instance draws the whole list, so whatever it keeps from one frame to the next is put to
    // use; the scrubbing test depends on this. The settings are made once, before the first frame.
    f0r_instance_t instance = filter.construct(kWidth, kHeight);
    if (!instance) throw std::runtime_error("f0r_construct failed");
    apply(filter, instance, settings);
    std::vector<Frame> out;
    for (int frame : frames) {
        const Frame in = inputFrame(frame);
        out.emplace_back(in.size());
        // The time is in seconds and assumes the default rate, so frame 5 is asked for at 0.2 s. A
        // test that changes "Frame rate" has to call update itself.
        filter.update(instance, frame / 25.0, in.data(), out.back().data());
    }
    filter.destruct(instance);
    return out;
}

// "" when the two runs drew the same frames; otherwise the first frame that differs.
std::string differences(const std::vector<Frame> &a, const std::vector<Frame> &b) {
    // Runs of different length are reported before any frame is read, so the loop below can index
    // both lists alike.
    if (a.size() != b.size())
        return std::to_string(a.size()) + " frames against " + std::to_string(b.size());
    for (std::size_t f = 0; f < a.size(); ++f) {
        std::size_t pixels = 0;
        // Whole packed pixels are compared, so a pixel that is off in several channels counts
        // once.
        for (std::size_t i = 0; i < a[f].size(); ++i) pixels += a[f][i] != b[f][i];
        if (pixels)
            return "frame " + std::to_string(f) + " differs in " + std::to_string(pixels) +
                   " pixels";
    }
    return "";
}

// Counts up from 0, so firstFrames(3) is 0, 1, 2: the same frames in the same order as
// directFrames draws with a count of 3, which lets the two results be compared by position.
std::vector<int> firstFrames(int count) {
    std::vector<int> frames(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) frames[static_cast<std::size_t>(i)] = i;
    return frames;
}

// The plug-in driven directly by the host library, frames 0.. in order, as `velumo render`
// does; `values` are the controls by name in their own units.
std::vector<Frame> directFrames(PluginKind kind,
                                const std::vector<std::pair<std::string, ParamValue>> &values,
                                int count) {
    // The size has to be that of the filter's instances, since the frames are compared pixel by
    // pixel and positions scale with the layer.
    HostSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    EffectHost host(loadPluginOrThrow(shippedPluginPath(kind)), settings);
    // The calls keep the host's order: the definitions exist only after paramsSetup, and the
    // values are set before sequenceSetup and the first render. EXPECT is used because ASSERT
    // returns without a value and so cannot stand in a function that returns frames.
    EXPECT_EQ(host.globalSetup(), PF_Err_NONE);
    EXPECT_EQ(host.paramsSetup(), PF_Err_NONE);
    for (const auto &[name, value] : values) {
        // Index 0 is the input layer in an effect's parameter list, so the search starts at 1. A
        // name that matches no definition sets nothing and raises no error, so the names in `same`
        // have to be exact.
        for (std::size_t i = 1; i < host.definitions().size(); ++i)
            if (name == host.definitions()[i].name)
                host.setValue(static_cast<PF_ParamIndex>(i), value);
    }
    EXPECT_EQ(host.sequenceSetup(), PF_Err_NONE);
    // The two worlds are reused for every frame; only their contents are renewed in the loop.
    World input(kWidth, kHeight, BitDepth::Eight), output(kWidth, kHeight, BitDepth::Eight);
    std::vector<Frame> out;
    for (int frame = 0; frame < count; ++frame) {
        const Frame in = inputFrame(frame);
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(in.data());
        for (int y = 0; y < kHeight; ++y)
            for (PF_Pixel &p : input.row8(y)) {
                // PF_Pixel holds alpha first, then red, green and blue, while the frei0r frame
                // holds alpha last, so the samples are reordered here and put back after the
                // render.
                p = PF_Pixel{bytes[3], bytes[0], bytes[1], bytes[2]};
                bytes += 4;
            }
        // Cleared each time, so a pixel the plug-in leaves alone reads as transparent black and
        // not as a remnant of the frame before.
        output.fill(PF_Pixel{0, 0, 0, 0});
        EXPECT_EQ(host.render(frame, output, input), PF_Err_NONE);
        Frame pixels(in.size());
        auto *o = reinterpret_cast<std::uint8_t *>(pixels.data());
        for (int y = 0; y < kHeight; ++y)
            for (const PF_Pixel &p : output.row8(y)) {
                // Back to red, green, blue, alpha, so that the packed pixels can be compared
                // directly with those from the filter.
                o[0] = p.red, o[1] = p.green, o[2] = p.blue, o[3] = p.alpha;
                o += 4;
            }
        out.push_back(std::move(pixels));
    }
    // Sequence before global, the reverse of the setup.
    host.sequenceSetdown();
    host.globalSetdown();
    return out;
}

// Serves sliders and choices alike, in the control's own form: Mesh size X takes the plain integer
// 20, Folding speed the fixed-point toFixed(8), and a choice its number.
ParamValue scalar(A_long v) {
    ParamValue value;
    value.scalar = v;
    return value;
}

// Holds one module's test settings twice over. The two lists must name the same controls with
// equal meaning, because one goes to the filter and the other to the plug-in, and the frames are
// expected to be identical.
struct VariantCase {
    PluginKind kind;
    const char *file;
    std::vector<Setting> settings;                         // in frei0r form
    std::vector<std::pair<std::string, ParamValue>> same;  // the same, as control values
};

// The pairs follow from the slider's line. Folding speed is 0 at 0.5 and gains 20 over the whole
// slider, so 0.9 stands for 0.4 * 20 = 8. A choice is sent by name or number and compared by
// number: "Flat" is 4 and "3" is 3.
std::vector<VariantCase> variantCases() {
    return {
        {PluginKind::Theatre,
         "velumo_theatre.so",
         {{"Folding speed", 0.9}, {"Rendering mode", 0, "Flat"}},
         {{"Folding speed", scalar(cli::toFixed(8))}, {"Rendering mode", scalar(4)}}},
        {PluginKind::Tableau,
         "velumo_tableau.so",
         {{"Motion speed", 0.75}, {"Blind rrequency", 0, "3"}},
         {{"Motion speed", scalar(cli::toFixed(5))}, {"Blind rrequency", scalar(3)}}},
        {PluginKind::Drape,
         "velumo_drape.so",
         {{"Drape fixation", 0, "top corners"}, {"Wind force", 0.75}},
         {{"Drape fixation", scalar(3)}, {"Wind force", scalar(cli::toFixed(150))}}},
    };
}

// Every control with a value or a layer is a parameter of the same name and of the frei0r type
// its kind asks for; every default read back through the filter is the control's default.
TEST(Frei0rFilter, ParametersAreTheControlsWithTheirDefaults) {
    for (const VariantCase &c : variantCases()) {
        SCOPED_TRACE(c.file);
        Filter filter(c.file);
        HostSettings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        EffectHost host(loadPluginOrThrow(shippedPluginPath(c.kind)), settings);
        ASSERT_EQ(host.paramsSetup(), PF_Err_NONE);
        // A reference into the host, which therefore has to stay alive through the checks below.
        const auto &defs = host.definitions();
        f0r_plugin_info_t info{};
        filter.pluginInfo(&info);
        EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
        EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
        // The list is built here from the plug-in's definitions and should agree with what the
        // loaded module reports, in count and in order.
        const auto params = frei0rParams(defs);
        ASSERT_EQ(info.num_params, static_cast<int>(params.size()));
        f0r_param_info_t first{};
        filter.paramInfo(&first, 0);
        EXPECT_STREQ(first.name, "Frame rate");

        f0r_instance_t instance = filter.construct(kWidth, kHeight);
        ASSERT_NE(instance, nullptr);
        int controls = 0;
        // Starts at 1 because parameter 0, "Frame rate", belongs to the filter and has no control
        // behind it. From there on, param.control gives the index of the matching definition.
        for (int i = 1; i < info.num_params; ++i) {
            f0r_param_info_t p{};
            filter.paramInfo(&p, i);
            const Frei0rParam &param = params[static_cast<std::size_t>(i)];
            const PF_ParamDef &def = defs[static_cast<std::size_t>(param.control)];
            SCOPED_TRACE(p.name);
            EXPECT_STREQ(p.name, def.name);
            ASSERT_NE(p.explanation, nullptr);
            EXPECT_GT(std::strlen(p.explanation), 20u);
            // Choices and layers both travel as strings, the one as a name, the other as a file
            // path; whatever has no case of its own is a plain number from 0 to 1.
            const int expected =
                def.param_type == PF_Param_CHECKBOX ? F0R_PARAM_BOOL
                : def.param_type == PF_Param_COLOR  ? F0R_PARAM_COLOR
                : def.param_type == PF_Param_POINT  ? F0R_PARAM_POSITION
                : def.param_type == PF_Param_POPUP || def.param_type == PF_Param_LAYER
                    ? F0R_PARAM_STRING
                    : F0R_PARAM_DOUBLE;
            EXPECT_EQ(p.type, expected);
            // A layer has no default value to read back, so only its name, explanation and type
            // are checked, and it is not counted below.
            if (def.param_type == PF_Param_LAYER) continue;
            // Each frei0r type is read through its own structure, since getParam writes through an
            // untyped pointer and the variable behind it must have the matching layout.
            Frei0rValue read;
            if (p.type == F0R_PARAM_COLOR) {
                f0r_param_color_t color{};
                filter.getParam(instance, &color, i);
                read.rgb[0] = color.r, read.rgb[1] = color.g, read.rgb[2] = color.b;
            } else if (p.type == F0R_PARAM_POSITION) {
                f0r_param_position_t position{};
                filter.getParam(instance, &position, i);
                read.x = position.x, read.y = position.y;
            } else if (p.type == F0R_PARAM_STRING) {
                char *text = nullptr;
                filter.getParam(instance, &text, i);
                read.text = text;
            } else {
                filter.getParam(instance, &read.number, i);
            }
            const ParamValue dflt = cli::startingValue(def, {kWidth, kHeight});
            // Takes the value read back through the conversion a host's value goes through, then
            // compares it in the control's own units. Default and conversion get the same layer
            // size, the one the instance was built with, because positions are fractions of it.
            const auto value = controlValue(param, read, dflt, {kWidth, kHeight});
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(*value, dflt);
            ++controls;
        }
        // Guards against a loop that passes because it compared next to nothing.
        EXPECT_GT(controls, 35);
        filter.destruct(instance);
    }
}

// Values at and beyond the ends: 0 and 1 are the slider's ends, further out the line goes on up to
// the valid range and stops there; what is no number is refused.
TEST(Frei0rParams, ValuesAtAndBeyondTheEnds) {
    HostSettings settings;
    EffectHost host(loadPluginOrThrow(shippedPluginPath(PluginKind::Theatre)), settings);
    ASSERT_EQ(host.paramsSetup(), PF_Err_NONE);
    const auto params = frei0rParams(host.definitions());
    // Returns a copy, and throws with the name when there is no such parameter, so a misspelt case
    // fails instead of testing something else.
    auto param = [&](const char *name) {
        for (const Frei0rParam &p : params)
            if (p.name == name) return p;
        throw std::runtime_error(name);
    };
    // Width and height differ, so a conversion that mixed them up would show in the Position case.
    const cli::LayerSize layer{200, 100};
    struct Case {
        const char *name;
        double number, x, y;
        float red;
        std::optional<ParamValue> expected;
    };
    ParamValue point;
    // The expected point for (-0.25, 2.5): -0.25 * 200 = -50 and 2.5 * 100 = 250. A position
    // outside the layer is kept, not limited to its edges.
    point.x = cli::toFixed(-50), point.y = cli::toFixed(250);
    ParamValue red;
    // Red at 7.5 stops at 255. Alpha, the first member, stays 0.
    red.color = PF_Pixel{0, 255, 0, 0};
    // Mesh size X runs from 20 to 150, a slope of 130: -1 gives -110 and stops at 2, 100 gives
    // 13020 and stops at 1000. Folding speed at 60 gives (60 - 0.5) * 20 = 1190 and stops at 1000.
    // An expected nullopt means the value is refused.
    const Case cases[] = {
        {"Mesh size X", 0, 0, 0, 0, scalar(20)},
        {"Mesh size X", 1, 0, 0, 0, scalar(150)},
        {"Mesh size X", -1, 0, 0, 0, scalar(2)},
        {"Mesh size X", 100, 0, 0, 0, scalar(1000)},
        {"Folding speed", 0.5, 0, 0, 0, scalar(0)},
        {"Folding speed", 60, 0, 0, 0, scalar(cli::toFixed(1000))},
        {"Folding speed", std::nan(""), 0, 0, 0, std::nullopt},
        {"Rotation Z", 0.5, 0, 0, 0, scalar(cli::toFixed(180))},
        {"Transparancy", 2, 0, 0, 0, scalar(cli::toFixed(100))},
        {"Position", 0, -0.25, 2.5, 0, point},
        {"Diffuse", 0, 0, 0, 7.5f, red},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.number));
        Frei0rValue value;
        value.number = c.number, value.x = c.x, value.y = c.y, value.rgb[0] = c.red;
        EXPECT_EQ(controlValue(param(c.name), value, ParamValue{}, layer), c.expected);
    }
    // The rate is a hundred times the parameter, so 0.3 is 30. It does not fall to zero: 0 gives
    // 1, and a value that is no number gives the default rate.
    EXPECT_DOUBLE_EQ(framesPerSecond(0.3), 30);
    EXPECT_DOUBLE_EQ(framesPerSecond(0), 1);
    EXPECT_DOUBLE_EQ(framesPerSecond(std::nan("")), kDefaultFps);
}

// Two settings made through the filter give the frames the plug-in draws with those values, bit
// for bit, and frames that differ from those with either setting left at its default.
TEST(Frei0rFilter, FramesEqualThePluginsWithTheSameSettings) {
    constexpr int kFrames = 6;
    for (const VariantCase &c : variantCases()) {
        SCOPED_TRACE(c.file);
        Filter filter(c.file);
        const auto filtered = filterFrames(filter, c.settings, firstFrames(kFrames));
        EXPECT_EQ(differences(filtered, directFrames(c.kind, c.same, kFrames)), "");
        // Leaves out one setting at a time and expects another picture. Without this, a setting
        // that both routes ignored would still pass the equality above.
        for (std::size_t left = 0; left < c.same.size(); ++left) {
            auto fewer = c.same;
            fewer.erase(fewer.begin() + static_cast<long>(left));
            // Compares the last frame, by which the setting has had the most steps to act.
            EXPECT_TRUE(filtered.back() != directFrames(c.kind, fewer, kFrames).back())
                << c.same[left].first << " does not show";
        }
    }
}

// Jumping back, a little or far forward, and to the same frame again gives each frame as rendering
// in order does.
TEST(Frei0rFilter, ScrubbingGivesTheFramesOfAnInOrderRender) {
    Filter filter("velumo_theatre.so");
    const std::vector<Setting> settings{{"Folding speed", 0.8}};
    const auto inOrder = filterFrames(filter, settings, firstFrames(10));
    // Covers a first request past the start (5), steps back (2, 3, 0, 1), a repeat (9, 9), the
    // next frame (3, 4), a skipped frame (4, 6) and long jumps (0, 7). Each number has to stay
    // below the 10 frames drawn in order, which it indexes.
    const std::vector<int> scrub{5, 2, 9, 9, 3, 4, 6, 0, 7, 1, 3};
    const auto scrubbed = filterFrames(filter, settings, scrub);
    for (std::size_t i = 0; i < scrub.size(); ++i)
        EXPECT_TRUE(scrubbed[i] == inOrder[static_cast<std::size_t>(scrub[i])])
            << "frame " << scrub[i] << " asked as number " << i;
    // Shows that the frames do differ, so that a wrong one handed back above could not pass for
    // the right one.
    EXPECT_TRUE(inOrder[9] != inOrder[5]);
}

// "Frame rate" turns the host's seconds into frames: at 50 fps, time 0.1 s is frame 5.
TEST(Frei0rFilter, FrameRateTurnsTimeIntoFrames) {
    Filter filter("velumo_drape.so");
    const auto at25 = filterFrames(filter, {}, firstFrames(6));
    f0r_instance_t instance = filter.construct(kWidth, kHeight);
    // 0.5 stands for 50 frames per second. The update is called directly because filterFrames
    // fixes its times at 25.
    apply(filter, instance, {{"Frame rate", 0.5}});
    Frame out(kWidth * kHeight);
    // The picture of frame 5, although the time is 0.1 s: at25[5] was drawn over that input, and
    // only the cloth's frame number is in question. At 25 frames per second the same time would
    // fall at 2.5.
    const Frame in = inputFrame(5);
    filter.update(instance, 0.1, in.data(), out.data());
    filter.destruct(instance);
    EXPECT_TRUE(out == at25[5]);
}

// A time before the first frame draws the first frame, at once: FFmpeg hands a frame without a
// timestamp over as about -3.7e20 ms, which is no reason to simulate a billion steps.
TEST(Frei0rFilter, TimesBeforeTheStartDrawTheFirstFrame) {
    Filter filter("velumo_theatre.so");
    const std::vector<Setting> settings{{"Folding speed", 0.8}};
    const auto first = filterFrames(filter, settings, firstFrames(1));
    // The first is an ordinary negative time, frame -12.5. The second, at 25 frames per second, is
    // frame -9.25e18, below the least 64-bit integer of about -9.22e18, so the time has to be
    // limited before it becomes a whole number.
    for (double seconds : {-0.5, -3.7e17}) {
        // A new instance for each time, so that the frame cannot come from what an earlier call
        // left behind.
        f0r_instance_t instance = filter.construct(kWidth, kHeight);
        apply(filter, instance, settings);
        Frame out(kWidth * kHeight);
        const Frame in = inputFrame(0);
        filter.update(instance, seconds, in.data(), out.data());
        filter.destruct(instance);
        EXPECT_TRUE(out == first[0]) << "time " << seconds << " s";
    }
}

// Two instances of one filter with different settings, drawing at once on two threads, each
// give exactly the frames they give alone.
TEST(Frei0rFilter, TwoInstancesOnTwoThreadsKeepTheirOwnFrames) {
    Filter filter("velumo_theatre.so");
    const std::vector<Setting> a{{"Folding speed", 0.9}, {"Check self intersection", 1}};
    const std::vector<Setting> b{{"Motion speed ", 0.2}, {"Rendering mode", 0, "Wire"}};
    constexpr int kFrames = 12;
    const auto aloneA = filterFrames(filter, a, firstFrames(kFrames));
    const auto aloneB = filterFrames(filter, b, firstFrames(kFrames));
    // If the two settings drew alike, frames exchanged between the instances would go unnoticed,
    // so the test stops here.
    ASSERT_TRUE(aloneA.back() != aloneB.back());
    // How the threads interleave varies from run to run, so the pair is drawn several times. Each
    // thread fills its own vector and only reads the filter and the settings; results are compared
    // after both joins.
    for (int round = 0; round < 3; ++round) {
        std::vector<Frame> togetherA, togetherB;
        std::thread first([&] { togetherA = filterFrames(filter, a, firstFrames(kFrames)); });
        std::thread second([&] { togetherB = filterFrames(filter, b, firstFrames(kFrames)); });
        first.join();
        second.join();
        EXPECT_EQ(differences(togetherA, aloneA), "") << "round " << round;
        EXPECT_EQ(differences(togetherB, aloneB), "") << "round " << round;
    }
}

// A texture file is painted onto the cloth; one that cannot be read leaves the layer empty and
// says so once, however many frames follow.
TEST(Frei0rFilter, TextureFilesAndUnreadableOnes) {
    const auto folder = std::filesystem::temp_directory_path() / "velumo-frei0r-test";
    std::filesystem::create_directories(folder);
    cli::Image stripes(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            auto p = stripes.pixel(x, y);
            // Upright bars four pixels wide, in 16-bit samples: x = 0 to 3 has no red, x = 4 to 7
            // has full red.
            p[0] = (x / 4) % 2 ? 65535 : 0, p[1] = 20000, p[2] = 0, p[3] = 65535;
        }
    const auto texture = (folder / "stripes.png").string();
    cli::saveImage(texture, stripes, 8);
    const auto broken = (folder / "broken.png").string();
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // filter opens it. It exists but holds no picture, unlike the missing files tried below.
    std::ofstream(broken) << "not a picture";

    Filter filter("velumo_drape.so");
    const auto plain = filterFrames(filter, {}, firstFrames(3));
    const auto painted = filterFrames(filter, {{"Texture", 0, texture}}, firstFrames(3));
    EXPECT_TRUE(painted.back() != plain.back());
    for (const std::string &bad :
         {broken, (folder / "missing.png").string(), (folder / "seq.####.png").string()}) {
        SCOPED_TRACE(bad);
        // The capture has to surround the drawing alone. It redirects the process's error output,
        // so it also catches what the loaded module writes.
        testing::internal::CaptureStderr();
        const auto absent = filterFrames(filter, {{"Texture", 0, bad}}, firstFrames(3));
        const std::string said = testing::internal::GetCapturedStderr();
        // A layer whose file fails is drawn exactly like one that was never set.
        EXPECT_EQ(differences(absent, plain), "");
        EXPECT_NE(said.find("\"Texture\""), std::string::npos) << said;
        // The first line break must be the last character, which means one line for three frames.
        // An empty message would pass this check, since npos equals 0 - 1 in size_t; the check
        // before it rules that out.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    }
    std::filesystem::remove_all(folder);
}

// A choice by name in any case or by number; anything else keeps the choice made before.
TEST(Frei0rFilter, ChoicesByNameOrNumber) {
    Filter filter("velumo_drape.so");
    const auto byName = filterFrames(filter, {{"Rendering mode", 0, "Wire"}}, firstFrames(2));
    // Case and surrounding spaces do not matter for a choice, unlike for a parameter's name.
    EXPECT_EQ(differences(filterFrames(filter, {{"Rendering mode", 0, " wire "}}, firstFrames(2)),
                          byName),
              "");
    EXPECT_EQ(
        differences(filterFrames(filter, {{"Rendering mode", 0, "3"}}, firstFrames(2)), byName),
        "");
    // Wire must not be the default, or ignoring the setting altogether would pass the checks
    // above.
    EXPECT_NE(differences(filterFrames(filter, {}, firstFrames(2)), byName), "");
    testing::internal::CaptureStderr();
    // Both settings go to one instance in this order: "Wire" is accepted, "Wiry" matches nothing
    // and is reported by its text, and the frames still show Wire, not the default.
    const auto kept = filterFrames(
        filter, {{"Rendering mode", 0, "Wire"}, {"Rendering mode", 0, "Wiry"}}, firstFrames(2));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Wiry"), std::string::npos);
    EXPECT_EQ(differences(kept, byName), "");
}

}  // namespace
}  // namespace velumo::frei0r
