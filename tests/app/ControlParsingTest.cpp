// Control values, keyframes and presets against a small control set shaped like the plug-ins'.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "app/cli/CliError.h"
#include "app/cli/ControlSettings.h"
#include "app/cli/ControlValue.h"
#include "app/cli/Controls.h"
#include "app/cli/Preset.h"
#include "tests/app/support/ControlFixture.h"

using namespace velumo;
using namespace velumo::cli;
using ::testing::HasSubstr;
using velumo::test::controlSet;

namespace {

// The sides differ so that a percentage taken of the wrong one shows: 50%,25% is 100,25 here and
// would be 50,50 if the two were swapped.
const LayerSize kLayer{200, 100};

// Takes the raw stored number: a fixed-point control needs its value already multiplied by 65536,
// while whole numbers, switches and menu choices go in as they are. The other members keep their
// defaults, which matter when whole values are compared.
ParamValue scalar(A_long v) {
    ParamValue value;
    value.scalar = v;
    return value;
}
ParamValue point(double x, double y) {
    ParamValue value;
    value.x = toFixed(x);
    value.y = toFixed(y);
    return value;
}
// Alpha comes first here, as in PF_Pixel, but last in the text form: #01020304 is color(4, 1, 2,
// 3).
ParamValue color(A_u_char a, A_u_char r, A_u_char g, A_u_char b) {
    ParamValue value;
    value.color = PF_Pixel{a, r, g, b};
    return value;
}

// Goes the way an option does: finds the control by name, then reads the text against its
// definition. The control's own value is passed along as the current one, which supplies what the
// text leaves out, such as the alpha of #RRGGBB. Either step may throw CliError.
ParamValue parse(const std::vector<PF_ParamDef> &defs, const std::string &name,
                 const std::string &text) {
    int index = findControl(defs, name, "test");
    return parseControlValue(defs[size_t(index)], text, kLayer, valueOf(defs[size_t(index)]));
}

// Only CliError is turned into text; another exception escapes and fails the test. An action that
// succeeds gives "(no error)", which matches none of the expected messages.
std::string errorOf(const std::function<void()> &action) {
    try {
        action();
    } catch (const CliError &error) {
        return error.what();
    }
    return "(no error)";
}

}  // namespace

TEST(ControlValues, AcceptEveryUnitTheControlsShow) {
    const auto defs = controlSet();
    // Fixed-point values are in 1/65536 steps, rounded to the nearest: -3.25 is -212992, or
    // -0x34000, and 0.001 is 65.536, stored as 66 or 0x42. Menu choices count from 1, so "phong"
    // and "5" would mean the same entry. Names and words are matched without regard to case or
    // outer spaces.
    struct Case {
        const char *name, *text;
        ParamValue expected;
    } cases[] = {
        {"Mesh size X", "41", scalar(41)},
        {"  mesh SIZE x ", " 2 ", scalar(2)},
        {"Motion speed", "-3.25", scalar(-0x34000)},
        {"motion speed ", "+7", scalar(7 << 16)},
        {"Scale X", "0.001", scalar(0x42)},
        {"Rotation Z", "-90", scalar(-90 << 16)},
        {"Rotation Z", "720deg", scalar(720 << 16)},
        {"Glass", "on", scalar(1)},
        {"Glass", "OFF", scalar(0)},
        {"Diffuse", "#FF8000", color(0, 255, 128, 0)},  // alpha kept from the control
        {"Diffuse", "#01020304", color(4, 1, 2, 3)},
        {"Position", "50,25.5", point(50, 25.5)},
        {"Position", "50%,25%", point(100, 25)},
        {"Rendering mode", "phong", scalar(5)},
        {"Rendering mode", "2", scalar(2)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse(defs, c.name, c.text), c.expected) << c.name << " = " << c.text;
}

TEST(ControlValues, RefuseWhatTheControlCannotTakeAndSayWhy) {
    const auto defs = controlSet();
    // The messages are fragments that must appear somewhere in the error. 1e300 has to be answered
    // with the range, so the limits must be applied before the number becomes 32-bit fixed point,
    // which could not hold it.
    struct Case {
        const char *name, *text, *message;
    } cases[] = {
        {"Mesh size X", "1001", "\"Mesh size X\" takes 2 to 1000; 1001 is outside that range"},
        {"Mesh size X", "40.5", "expected a whole number"},
        {"Motion speed", "1000.01", "takes -1000 to 1000"},
        {"Motion speed", "1e300", "takes -1000 to 1000"},
        {"Motion speed", "fast", "expected a number"},
        {"Scale X", "0", "takes 0.001 to 1000"},
        {"Glass", "maybe", "expected on or off"},
        {"Diffuse", "#12345", "expected #RRGGBB"},
        {"Diffuse", "#GG0000", "expected #RRGGBB"},
        {"Position", "10", "expected X,Y"},
        {"Position", "10,20,30", "expected X,Y"},
        {"Rendering mode", "8", "takes 1 to 7"},
        {"Rendering mode", "Phonk", "did you mean \"Phong\"?"},
        {"Texture", "a.png", "is a layer; give it a file with --texture"},
    };
    for (const Case &c : cases)
        EXPECT_THAT(errorOf([&] { parse(defs, c.name, c.text); }), HasSubstr(c.message))
            << c.name << " = " << c.text;
}

TEST(ControlValues, UnknownNameSuggestsTheNearest) {
    const auto defs = controlSet();
    EXPECT_THAT(
        errorOf([&] { findControl(defs, "Rendring mode", "theatre"); }),
        HasSubstr("no control \"Rendring mode\" in theatre; did you mean \"Rendering mode\"?"));
    // A difference in case alone is a match, not a near miss.
    EXPECT_THAT(errorOf([&] { findControl(defs, "position", "theatre"); }),
                HasSubstr("(no error)"));
    // A name too far from all the controls gets no suggestion, since a wild guess would mislead.
    EXPECT_THAT(errorOf([&] { findControl(defs, "Zzzzqqq", "drape"); }),
                ::testing::AllOf(HasSubstr("no control \"Zzzzqqq\" in drape"),
                                 ::testing::Not(HasSubstr("did you mean"))));
}

TEST(ControlValues, ShownTextReadsBackToTheSameValue) {
    const auto defs = controlSet();
    for (const char *text : {"0.001", "9.8", "-50", "33.33", "0"}) {
        // Index 2 of the set is "Motion speed", a fixed-point control that also takes negative
        // values and zero.
        ParamValue v = parseControlValue(defs[2], text, kLayer, valueOf(defs[2]));
        EXPECT_EQ(fixedText(v.scalar), text);
    }
    // The text is the short decimal that rounds back to the same stored value, not the exact
    // fraction. 9.8 * 65536 is 642252.8, stored as 642253 or 0x9CCCD, which is really 9.800003 but
    // must be shown as 9.8.
    EXPECT_EQ(fixedText(0x9CCCD), "9.8");
    EXPECT_EQ(fixedText(0x42), "0.001");
    EXPECT_EQ(fixedText(0x199A), "0.1");
    // Points are shown as a share of the layer, 100 of 200 and 25 of 100, so the text depends on
    // the layer size given.
    EXPECT_EQ(controlValueText(defs[7], point(100, 25), kLayer), "50%,25%");
    EXPECT_EQ(controlValueText(defs[8], scalar(5), kLayer), "Phong");
}

TEST(Keyframes, SplitAtTheCommasThatStartAKey) {
    // A point has a comma of its own, so a comma separates keys only when a frame number and a
    // colon follow it. After "10" comes "20," with no colon, which stays in the value; after "20"
    // comes "12.5:", which opens the second key.
    KeyOption option = parseKeyOption("Position=0:10,20,12.5:30%,40%");
    EXPECT_EQ(option.name, "Position");
    ASSERT_EQ(option.keys.size(), 2u);
    EXPECT_EQ(option.keys[0], (std::pair<double, std::string>{0, "10,20"}));
    EXPECT_EQ(option.keys[1], (std::pair<double, std::string>{12.5, "30%,40%"}));

    struct Case {
        const char *text, *message;
    } bad[] = {
        {"Folding speed", "needs \"NAME=FRAME:VALUE"},
        {"Folding speed=", "expected FRAME:VALUE"},
        {"Folding speed=5", "expected FRAME:VALUE"},
        {"Folding speed=x:1", "the frame must be a number"},
        {"Folding speed=0:1,0:2", "increasing frames"},
        {"Folding speed=4:1,2:2", "increasing frames"},
        {"Folding speed=0:", "has no value"},
    };
    for (const Case &c : bad)
        EXPECT_THAT(errorOf([&] { parseKeyOption(c.text); }), HasSubstr(c.message)) << c.text;
}

TEST(Keyframes, CheckedAgainstTheControlAndReplacingItsValue) {
    const auto defs = controlSet();
    ControlSettings settings;
    applySetOption(settings, defs, "test", parseSetOption("Motion speed=1"), kLayer);
    applyKeyOption(settings, defs, "test", parseKeyOption("Motion speed=0:0,10:5"), kLayer);
    // A control has either one value or keys, never both: setting keys drops the value under the
    // same index, and the later --set drops the keys. A leftover entry would make it unclear which
    // one the render follows.
    EXPECT_FALSE(settings.values.count(2));
    ASSERT_EQ(settings.keys.at(2).size(), 2u);
    EXPECT_EQ(settings.keys.at(2)[1].value.scalar, 5 << 16);
    applySetOption(settings, defs, "test", parseSetOption("Motion speed=2"), kLayer);
    EXPECT_FALSE(settings.keys.count(2));

    // A switch has no values in between, so keys are refused even though both of their texts are
    // valid for it.
    EXPECT_THAT(errorOf([&] {
                    applyKeyOption(settings, defs, "test", parseKeyOption("Glass=0:on,5:off"),
                                   kLayer);
                }),
                HasSubstr("\"Glass\" cannot be animated"));
    // The first key is in range and the second is not, so each key has to be checked, not just the
    // first.
    EXPECT_THAT(errorOf([&] {
                    applyKeyOption(settings, defs, "test",
                                   parseKeyOption("Mesh size X=0:10,5:2000"), kLayer);
                }),
                HasSubstr("takes 2 to 1000"));
    EXPECT_THAT(errorOf([&] { parseSetOption("=5"); }), HasSubstr("--set needs"));
}

TEST(Presets, SaveAndLoadKeepEveryValueAndKey) {
    const auto defs = controlSet();
    ControlSettings saved;
    applySetOption(saved, defs, "theatre", parseSetOption("Rendering mode=Wire"), kLayer);
    applySetOption(saved, defs, "theatre", parseSetOption("Diffuse=#10203040"), kLayer);
    applySetOption(saved, defs, "theatre", parseSetOption("Position=20%,80%"), kLayer);
    applySetOption(saved, defs, "theatre", parseSetOption("Scale X=0.001"), kLayer);
    applyKeyOption(saved, defs, "theatre", parseKeyOption("Motion speed =0:-1.5,24:3"), kLayer);
    const std::string text = presetText(saved, defs, "theatre", kLayer);

    ControlSettings loaded;
    loadPresetText(text, "p.json", loaded, defs, "theatre", kLayer);
    // Index 2 is left out because it is animated and checked through its keys below. A control
    // that was never set must still come back, with its default, so a preset fixes the whole look
    // and not just what was changed.
    for (int index : {1, 3, 4, 5, 6, 7, 8})
        EXPECT_EQ(loaded.values.at(index),
                  saved.values.count(index) ? saved.values.at(index) : valueOf(defs[size_t(index)]))
            << defs[size_t(index)].name;
    ASSERT_EQ(loaded.keys.at(2).size(), 2u);
    EXPECT_EQ(loaded.keys.at(2)[0].frame, 0);
    EXPECT_EQ(loaded.keys.at(2)[0].value, saved.keys.at(2)[0].value);
    EXPECT_EQ(loaded.keys.at(2)[1].frame, 24);
    EXPECT_EQ(loaded.keys.at(2)[1].value, saved.keys.at(2)[1].value);
}

TEST(Presets, DamagedOrForeignPresetsAreRefusedWithTheirPlace) {
    const auto defs = controlSet();
    struct Case {
        const char *text, *message;
    } cases[] = {
        {"{\"velumo_preset\": 1, \"values\": {\"Glass\": tru}}",
         "p.json: line 1, column 45: syntax error while parsing value - invalid literal"},
        {"{\n\"velumo_preset\": 1,\n\"values\": {\"Glass\": true,}}",
         "line 3, column 26: syntax error while parsing object key"},
        {"[]", "expected a JSON object"},
        {"{\"values\": {}}", "not a velumo preset"},
        {"{\"velumo_preset\": 1, \"variant\": \"drape\"}", "made for drape, not for theatre"},
        {"{\"velumo_preset\": 1, \"values\": {\"Glas\": true}}", "did you mean \"Glass\"?"},
        {"{\"velumo_preset\": 1, \"values\": {\"Mesh size X\": 1}}", "takes 2 to 1000"},
        {"{\"velumo_preset\": 1, \"values\": {\"Diffuse\": 3}}", "does not take a plain number"},
        {"{\"velumo_preset\": 1, \"keys\": {\"Glass\": [[0, true]]}}", "cannot be animated"},
        {"{\"velumo_preset\": 1, \"keys\": {\"Motion speed\": [[5, 1], [5, 2]]}}",
         "increasing frames"},
        {"{\"velumo_preset\": 1, \"keys\": {\"Motion speed\": [5, 1]}}", "must be [frame, value]"},
    };
    for (const Case &c : cases) {
        // Fresh settings for each case, so nothing that a refused preset had already stored can
        // reach the next one.
        ControlSettings settings;
        std::string message;
        try {
            loadPresetText(c.text, "p.json", settings, defs, "theatre", kLayer);
        } catch (const CliError &error) {
            // Range and name errors must carry the input status too, though the same mistakes can
            // also come from the command line.
            EXPECT_EQ(error.status(), ExitStatus::Input) << c.text;
            message = error.what();
        }
        // If nothing was thrown the message is still empty and this fails, so a preset accepted by
        // mistake does not slip through.
        EXPECT_THAT(message, HasSubstr(c.message)) << c.text;
        EXPECT_THAT(message, HasSubstr("preset p.json")) << c.text;
    }
}
