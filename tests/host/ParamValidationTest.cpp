/*
 * Checks which parameter definitions validateDefinition accepts and which error it returns for the
 * others. Small builders produce consistent definitions; one test passes them unchanged, and the
 * other damages a fresh copy per table row before validating it. The builders must therefore stay
 * valid themselves, or a refusal would no longer be due to the row's change.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/host/ParamValidation.h"

namespace velumo {
namespace {

// The rest of the definition is zeroed, which is all that types without further settings need
// here. strcpy does not check the length, so the name and its terminator have to fit def.name.
PF_ParamDef named(PF_ParamType type, const char *name) {
    PF_ParamDef def{};
    def.param_type = type;
    std::strcpy(def.name, name);
    return def;
}

PF_ParamDef fixSlider() {
    PF_ParamDef def = named(PF_Param_FIX_SLIDER, "Weight");
    // Values are 16.16 fixed point, hence the shifts: valid from -1000 to 1000, slider from 0 to
    // 100, value and default 10.
    def.u.fd = {10 << 16, "", "", -1000 << 16, 1000 << 16, 0, 100 << 16, 10 << 16, 2, 0};
    return def;
}

PF_ParamDef slider() {
    PF_ParamDef def = named(PF_Param_SLIDER, "Mesh size X");
    // The valid range is 2 to 1000 and the slider covers 20 to 150 within it; value and default
    // are both 40. The refusal table relies on these limits, for example when it sets slider_max
    // to 1001.
    def.u.sd = {40, "", "", 2, 1000, 20, 150, 40};
    return def;
}

PF_ParamDef popup() {
    PF_ParamDef def = named(PF_Param_POPUP, "Blind frequency");
    // Choices count from 1, so with three names the usable values are 1 to 3. The count must equal
    // the number of parts between the bars.
    def.u.pd = {1, 3, 1, "Rare|Medium|Frequently"};
    return def;
}

TEST(ParamValidation, AcceptsConsistentDefinitionsOfEveryType) {
    PF_ParamDef checkbox = named(PF_Param_CHECKBOX, "Glass");
    checkbox.u.bd = {1, 1, ""};
    PF_ParamDef layer = named(PF_Param_LAYER, "Texture");
    PF_ParamDef groupEnd = named(PF_Param_GROUP_END, "");
    const PF_ParamDef accepted[] = {fixSlider(),
                                    slider(),
                                    popup(),
                                    checkbox,
                                    layer,
                                    groupEnd,
                                    named(PF_Param_ANGLE, "Rotation X"),
                                    named(PF_Param_COLOR, "Diffuse"),
                                    named(PF_Param_POINT, "Position"),
                                    named(PF_Param_NO_DATA, "Information"),
                                    named(PF_Param_GROUP_START, "Material")};
    for (const PF_ParamDef &def : accepted) {
        EXPECT_EQ(validateDefinition(def), PF_Err_NONE) << def.name;
    }
    // The valid range's own ends are inside it.
    PF_ParamDef edges = slider();
    edges.u.sd.slider_min = edges.u.sd.value = edges.u.sd.dephault = 2;
    edges.u.sd.slider_max = 1000;
    EXPECT_EQ(validateDefinition(edges), PF_Err_NONE);
}

TEST(ParamValidation, RefusesInconsistentDefinitions) {
    using Make = PF_ParamDef (*)();
    using Change = void (*)(PF_ParamDef &);
    const Make checkbox = [] { return named(PF_Param_CHECKBOX, "Glass"); };
    const Make layer = [] { return named(PF_Param_LAYER, "Texture"); };
    const Make unknown = [] { return named(static_cast<PF_ParamType>(9), "X"); };
    const Change none = [](PF_ParamDef &) {};
    struct Case {
        const char *what;
        Make make;
        Change change;
        PF_Err expected = PF_Err_BAD_CALLBACK_PARAM;
    };
    // Rows without a fourth entry expect PF_Err_BAD_CALLBACK_PARAM. The reversed slider range uses
    // 150 and 20, both inside 2 to 1000, so only their order is wrong.
    const Case cases[] = {
        {"unknown type", unknown, none, PF_Err_UNRECOGNIZED_PARAM_TYPE},
        {"name not terminated", fixSlider, [](PF_ParamDef &d) { std::memset(d.name, 'a', 32); }},
        {"valid_min > valid_max", slider, [](PF_ParamDef &d) { d.u.sd.valid_min = 2000; }},
        {"slider below the valid range", fixSlider,
         [](PF_ParamDef &d) { d.u.fd.slider_min = -2000 << 16; }},
        {"slider above the valid range", slider, [](PF_ParamDef &d) { d.u.sd.slider_max = 1001; }},
        {"reversed slider range", slider,
         [](PF_ParamDef &d) { d.u.sd.slider_min = 150, d.u.sd.slider_max = 20; }},
        {"default outside the valid range", fixSlider,
         [](PF_ParamDef &d) { d.u.fd.dephault = 1001 << 16; }},
        {"value outside the valid range", slider, [](PF_ParamDef &d) { d.u.sd.value = 1; }},
        {"value_str not terminated", fixSlider,
         [](PF_ParamDef &d) { std::memset(d.u.fd.value_str, 'x', 32); }},
        {"popup default 0", popup, [](PF_ParamDef &d) { d.u.pd.dephault = 0; }},
        {"popup default past the last choice", popup, [](PF_ParamDef &d) { d.u.pd.dephault = 4; }},
        {"popup value past the last choice", popup, [](PF_ParamDef &d) { d.u.pd.value = 4; }},
        {"popup count differs from the names", popup,
         [](PF_ParamDef &d) { d.u.pd.num_choices = 4; }},
        {"popup without names", popup, [](PF_ParamDef &d) { d.u.pd.namesptr = nullptr; }},
        {"check box state 2", checkbox, [](PF_ParamDef &d) { d.u.bd.dephault = 2; }},
        {"layer default neither none nor itself", layer,
         [](PF_ParamDef &d) { d.u.ld.dephault = 3; }},
    };
    for (const Case &c : cases) {
        // Each row gets its own definition, so one row's damage cannot reach the next.
        PF_ParamDef def = c.make();
        c.change(def);
        EXPECT_EQ(validateDefinition(def), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace velumo
