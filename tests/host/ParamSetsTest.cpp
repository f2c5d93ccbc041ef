// Every definition each shipped plug-in declares, compared with a table written here from the
// control sets as a user sees them, field by field and byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/host/TestHosts.h"

namespace velumo {
namespace {

// Builds by hand the list of definitions each plug-in should declare and compares it with what the
// host collected during params setup. Small helpers fill one record each, theatreSet lists the
// full table, and the other two sets are made from it by changing rows at fixed positions.
// Inserting or removing a row in theatreSet therefore moves the positions used by the other sets,
// by the SetCase table and by the tests. Flags are left out of the tables and set in the test,
// because they depend on a row's place. Fractional figures are in 16.16, so 50 is written as 50 *
// 65536.
constexpr A_long I(A_long whole) {
    return whole * 65536;
}  // an integral 16.16 figure

PF_ParamDef base(PF_ParamType type, const char *name) {
    PF_ParamDef def;
    // The later comparison covers all bytes of the record, so unused parts of the union and
    // padding must be zero here. The clearing also ends the name, as strncpy may fill up to the
    // last byte but one.
    std::memset(&def, 0, sizeof def);
    def.param_type = type;
    std::strncpy(def.name, name, sizeof def.name - 1);
    return def;
}
PF_ParamDef fix(const char *name, A_long vmin, A_long vmax, A_long smin, A_long smax,
                A_long dephault) {
    PF_ParamDef def = base(PF_Param_FIX_SLIDER, name);
    // Value and default are both set, since a control starts at its default and both fields are
    // compared.
    def.u.fd.value = def.u.fd.dephault = dephault;
    def.u.fd.valid_min = vmin;
    def.u.fd.valid_max = vmax;
    def.u.fd.slider_min = smin;
    def.u.fd.slider_max = smax;
    def.u.fd.precision = 2;
    return def;
}
PF_ParamDef slider(const char *name, A_long vmin, A_long vmax, A_long smin, A_long smax,
                   A_long dephault) {
    PF_ParamDef def = base(PF_Param_SLIDER, name);
    // Filled by position: value, two empty texts, the valid range, the slider range, then the
    // default. The valid range limits what can be entered, the slider range what the slider shows.
    def.u.sd = {dephault, "", "", vmin, vmax, smin, smax, dephault};
    return def;
}
PF_ParamDef popup(const char *name, A_short count, const char *names, A_short dephault) {
    PF_ParamDef def = base(PF_Param_POPUP, name);
    // Popup choices count from 1, so a default of 5 in the rendering modes is "Phong". The count
    // must match the number of names between the bars.
    def.u.pd = {dephault, count, dephault, names};
    return def;
}
PF_ParamDef angle(const char *name, A_long degrees) {
    PF_ParamDef def = base(PF_Param_ANGLE, name);
    def.u.ad.value = def.u.ad.dephault = I(degrees);
    return def;
}
PF_ParamDef checkbox(const char *name, bool on) {
    PF_ParamDef def = base(PF_Param_CHECKBOX, name);
    def.u.bd = {on, on, ""};
    return def;
}
PF_ParamDef color(const char *name, A_u_char a, A_u_char r, A_u_char g, A_u_char b) {
    PF_ParamDef def = base(PF_Param_COLOR, name);
    // The alpha byte comes first in a pixel, before red, green and blue.
    def.u.cd.value = def.u.cd.dephault = {a, r, g, b};
    return def;
}
PF_ParamDef point(const char *name) {
    PF_ParamDef def = base(PF_Param_POINT, name);
    // These are percentages of the layer, not pixels. Just the defaults are filled; the value
    // fields stay zero in the expected record.
    def.u.td.x_dephault = def.u.td.y_dephault = I(50);
    return def;
}

const char *const kRenderingModes = "Rough|Line|Wire|Flat|Phong|Patches|Bezier";
const char *const kFrequencies = "Rare|Medium|Frequently";
const char *const kFixations =
    "Free|Left corners|Top corners|Right corners|Bottom corners|All corners|Left tired|"
    "Top tired|Right tired|Bottom tired|All tired|Left solid|Top solid|Right solid|"
    "Bottom solid|All solid";

// Index 0 stands for the input layer and is not compared.
std::vector<PF_ParamDef> theatreSet() {
    PF_ParamDef information = base(PF_Param_NO_DATA, "Information");
    // A row without a value of its own, with a control area of a fixed size that the plug-in
    // draws.
    information.ui_flags = PF_PUI_CONTROL;
    information.ui_width = 385;
    information.ui_height = 125;
    // The hexadecimal figures are fractions in 16.16, rounded to the nearest unit: 0x28000 is 2.5,
    // 0x9CCCD about 9.8, 0x199A about 0.1 and 0x42 about 0.001. Labels are compared letter by
    // letter, so the blank at the end of "Motion speed " counts.
    return {
        base(PF_Param_LAYER, ""),
        information,
        popup("Rendering mode", 7, kRenderingModes, 5),
        popup("Blind frequency", 3, kFrequencies, 1),
        slider("Mesh size X", 2, 1000, 20, 150, 40),
        slider("Mesh size Y", 2, 1000, 20, 150, 40),
        fix("Motion speed ", I(-1000), I(1000), I(-10), I(10), 0x28000),
        fix("Folding speed", I(-1000), I(1000), I(-10), I(10), 0x28000),
        fix("Weight", I(-1000), I(1000), 0, I(100), I(10)),
        fix("Gravity force", I(-1000), I(1000), 0, I(20), 0x9CCCD),
        fix("Wind force", I(-1000), I(1000), 0, I(200), 0),
        angle("Wind direction XY", 90),
        fix("Wind direction XZ", I(-1000), I(1000), I(-180), I(180), 0x199A),
        fix("Accelerator", I(-1000), I(1000), I(50), I(150), I(100)),
        point("Position"),
        fix("Scale X", 0x42, I(1000), I(10), I(150), I(100)),
        fix("Scale Y", 0x42, I(1000), I(10), I(150), I(100)),
        angle("Rotation X", 0),
        angle("Rotation Y", 0),
        angle("Rotation Z", 0),
        checkbox("Check self intersection", false),
        checkbox("Time dependent preview", false),
        base(PF_Param_GROUP_START, "Material"),
        color("Diffuse", 0, 128, 128, 128),
        color("Specular", 0, 255, 255, 255),
        fix("Shininess", I(-1000), I(1000), 0, I(100), I(15)),
        fix("Shine strength", I(-1000), I(1000), 0, I(500), 0),
        fix("Self illumination", I(-1000), I(1000), 0, I(100), I(25)),
        fix("Transparancy", 0, I(100), 0, I(100), 0),
        checkbox("Glass", false),
        fix("Refraction", I(-1000), I(1000), I(-100), I(100), I(-50)),
        fix("Optical coefficient", I(-1000), I(1000), I(-100), I(100), I(15)),
        fix("Aberration", 0, I(1000), 0, I(100), I(20)),
        base(PF_Param_LAYER, "Texture"),
        fix("Texture percent", I(-1000), I(1000), I(-100), I(100), I(100)),
        base(PF_Param_LAYER, "Texture bump"),
        fix("Bump percent", I(-1000), I(1000), I(-100), I(100), I(10)),
        base(PF_Param_LAYER, "Texture opacity"),
        fix("Opacity percent", I(-1000), I(1000), I(-100), I(100), I(100)),
        base(PF_Param_LAYER, "Texture reflection"),
        fix("Reflection percent", 0, I(1000), 0, I(100), I(30)),
        base(PF_Param_GROUP_END, ""),
        base(PF_Param_GROUP_START, "Light"),
        fix("Multiply", I(-1000), I(1000), 0, I(150), I(100)),
        color("Light color", 0, 255, 255, 255),
        angle("Rotate UV", 0),
        fix("Rotate WV", I(-10000), I(10000), 0, I(180), I(45)),
        base(PF_Param_GROUP_END, ""),
    };
}

std::vector<PF_ParamDef> tableauSet() {
    // Starts from the full table and replaces whole rows, so a changed row has to repeat the
    // figures that stay the same. The labels too must match the plug-in's text exactly.
    std::vector<PF_ParamDef> set = theatreSet();
    set[3] = popup("Blind rrequency", 3, kFrequencies, 1);
    set[6] = fix("Motion speed", I(-1000), I(1000), I(-10), I(10), 0);
    set[20] = checkbox("Check self intersection", true);
    set[25] = fix("Shininess", I(-1000), I(1000), 0, I(100), I(20));
    return set;
}

std::vector<PF_ParamDef> drapeSet() {
    const std::vector<PF_ParamDef> theatre = theatreSet();
    std::vector<PF_ParamDef> set(theatre.begin(), theatre.begin() + 3);
    set.push_back(popup("Drape fixation", 16, kFixations, 12));
    // Rows 6 and 7, the two speeds, are left out. From "Weight" on, each row therefore sits two
    // places lower than in the full table: 8 becomes 6 and 20 becomes 18.
    set.insert(set.end(), theatre.begin() + 4, theatre.begin() + 6);
    set.insert(set.end(), theatre.begin() + 8, theatre.end());  // everything from "Weight" on
    // These positions are those of the shortened list, so the changes must come after the rows are
    // joined. 0x22666 is about 2.15 in 16.16.
    set[6] = fix("Weight", I(-1000), I(1000), 0, I(10), 0x22666);
    set[8] = fix("Wind force", I(-1000), I(1000), 0, I(200), I(100));
    set[11] = fix("Acceleration", I(-1000), I(1000), I(50), I(150), I(100));
    set[18] = checkbox("Check self intersection", true);
    set[25] = fix("Self illumination", I(-1000), I(1000), 0, I(100), I(30));
    return set;
}

// Holds a function and not a list, so each test builds its own copy and may change it. The last
// field is the row from which controls can no longer be animated.
struct SetCase {
    PluginKind kind;
    std::vector<PF_ParamDef> (*expected)();
    int checkSelfIntersection;
};
// GoogleTest finds this by its name and argument type and prints the kind in place of the raw
// bytes of the case.
void PrintTo(const SetCase &set, std::ostream *os) {
    *os << pluginKindName(set.kind);
}
const SetCase kSets[] = {{PluginKind::Theatre, theatreSet, 20},
                         {PluginKind::Tableau, tableauSet, 20},
                         {PluginKind::Drape, drapeSet, 18}};

std::string show(PluginKind kind, std::size_t index) {
    return std::string(pluginKindName(kind)) + " #" + std::to_string(index);
}

// Strings are compared as text; after that the records must agree in every byte.
void expectSameDefinition(PF_ParamDef actual, PF_ParamDef expected, const std::string &where) {
    // The plug-in's text lies in its own module at another address than the text here. The
    // pointers are set to null in both copies once the text has been compared, or the byte
    // comparison would fail on them.
    if (expected.param_type == PF_Param_POPUP) {
        // A null pointer ends the check of this row, before it is read as text.
        ASSERT_NE(actual.u.pd.namesptr, nullptr) << where;
        EXPECT_STREQ(actual.u.pd.namesptr, expected.u.pd.namesptr) << where;
        actual.u.pd.namesptr = expected.u.pd.namesptr = nullptr;
    }
    if (expected.param_type == PF_Param_CHECKBOX) {
        ASSERT_NE(actual.u.bd.nameptr, nullptr) << where;
        EXPECT_STREQ(actual.u.bd.nameptr, "") << where;
        actual.u.bd.nameptr = expected.u.bd.nameptr = nullptr;
    }
    EXPECT_EQ(actual.param_type, expected.param_type) << where;
    // Compared on its own first so that a failure names the field; the byte comparison below could
    // just say that something differs.
    EXPECT_EQ(std::string(actual.name), std::string(expected.name)) << where;
    EXPECT_EQ(actual.flags, expected.flags) << where;
    // Covers what has no line of its own above: ranges, defaults, precision, control sizes and the
    // bytes that should stay zero.
    EXPECT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0) << where << " differs";
}

class ParamSets : public ::testing::TestWithParam<SetCase> {};

TEST_P(ParamSets, EveryDefinitionAsTheControlSetGivesIt) {
    const SetCase &set = GetParam();
    auto host = test::startHost(set.kind);
    ASSERT_EQ(host->globalSetup(), PF_Err_NONE);
    ASSERT_EQ(host->paramsSetup(), PF_Err_NONE);
    EXPECT_TRUE(host->callbackFaults().empty());

    std::vector<PF_ParamDef> expected = set.expected();
    // From "Check self intersection" on, group markers included, no control can be animated.
    ASSERT_STREQ(expected[set.checkSelfIntersection].name, "Check self intersection");
    for (std::size_t i = set.checkSelfIntersection; i < expected.size(); ++i) {
        // Set here and not in the tables, because it goes by position. Rows before this one keep
        // flags of zero.
        expected[i].flags = PF_ParamFlag_CANNOT_TIME_VARY;
    }
    const auto &actual = host->definitions();
    // Must stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_EQ(host->reportedNumParams(), static_cast<A_long>(expected.size()));
    // Literal figures check the tables themselves: 48 rows, and two fewer for the drape set.
    EXPECT_EQ(host->reportedNumParams(), set.kind == PluginKind::Drape ? 46 : 48);
    for (std::size_t i = 1; i < expected.size(); ++i) {
        expectSameDefinition(actual[i], expected[i], show(set.kind, i));
    }

    // "Position" starts at the centre: its defaults are percentages of the layer.
    const int position = set.kind == PluginKind::Drape ? 12 : 14;
    EXPECT_EQ(host->valueAt(position, 0).x, I(host->settings().width / 2));
    EXPECT_EQ(host->valueAt(position, 0).y, I(host->settings().height / 2));

    EXPECT_EQ(host->registerUiCalls(), 1);
    ASSERT_TRUE(host->customUi().has_value());
    PF_CustomUIInfo ui{};
    ui.events = PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER | PF_CustomEFlag_EFFECT;
    EXPECT_EQ(ui.events, 7);
    // The expected record is zero apart from its events, so the plug-in must leave the remaining
    // fields at zero too.
    EXPECT_EQ(std::memcmp(&*host->customUi(), &ui, sizeof ui), 0);
}

TEST_P(ParamSets, AnAddParamFailureEndsTheSetupAtThatRow) {
    const SetCase &set = GetParam();
    const int last = static_cast<int>(set.expected().size()) - 1;
    // The first row, the row where the flags change, and the last one.
    for (int row : {1, set.checkSelfIntersection, last}) {
        auto host = test::startHost(set.kind);
        // Read before setup, to have the figure the host hands out when the plug-in reports
        // nothing.
        const A_long given = host->makeOutData().num_params;
        host->failCallback(HostCallback::AddParam, row, PF_Err_INTERNAL_STRUCT_DAMAGED);
        EXPECT_EQ(host->paramsSetup(), PF_Err_INTERNAL_STRUCT_DAMAGED) << "row " << row;
        EXPECT_EQ(host->callCount(HostCallback::AddParam), row) << "nothing asked after it";
        // The host adds the input layer itself, so call number n would have made row n. When it
        // fails, the layer and n - 1 rows are there, which makes n.
        EXPECT_EQ(host->definitions().size(), static_cast<std::size_t>(row));
        EXPECT_EQ(host->reportedNumParams(), given) << "num_params stays as the host gave it";
        EXPECT_EQ(host->registerUiCalls(), 0);
    }
    auto host = test::startHost(set.kind);
    host->failCallback(HostCallback::RegisterUi, 1, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(host->paramsSetup(), PF_Err_OUT_OF_MEMORY);
    // The interface is registered after the rows, so when that fails all definitions are already
    // in place and just the error tells of it.
    EXPECT_EQ(host->definitions().size(), static_cast<std::size_t>(last + 1));
}

// Names each case after its plug-in, so a single one can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Shipped, ParamSets, ::testing::ValuesIn(kSets), [](const auto &info) {
    return std::string(pluginKindName(info.param.kind));
});

}  // namespace
}  // namespace velumo
