// One control of a parameter set, as a row of the set's table; paramsSetup turns each row into a
// PF_ParamDef. Fixed-point figures are 16.16 values.
#pragma once

#include <math.h>

#include "hostapi/pf_params.h"

struct ParamRow {
    PF_ParamType type;
    const char *name;
    A_long validMin, validMax;    // sliders
    A_long sliderMin, sliderMax;  // sliders
    A_long dephault;              // sliders, angles, check boxes, popups; point x percent
    A_long dephaultY;             // point y percent
    PF_Pixel color;               // colour default
    A_short numChoices;           // popups
    const char *choices;          // popups, entries separated by '|'
    A_short uiWidth, uiHeight;    // the custom control
};

// The 16.16 figure nearest to a decimal value.
constexpr A_long fixed(double value) {
    double scaled = value * 65536.0;
    return static_cast<A_long>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
}

constexpr ParamRow customControl(const char *name, A_short width, A_short height) {
    return {PF_Param_NO_DATA, name, 0, 0, 0, 0, 0, 0, {}, 0, nullptr, width, height};
}
constexpr ParamRow popup(const char *name, A_short count, const char *choices, A_long dephault) {
    return {PF_Param_POPUP, name, 0, 0, 0, 0, dephault, 0, {}, count, choices, 0, 0};
}
constexpr ParamRow slider(const char *name, A_long vmin, A_long vmax, A_long smin, A_long smax,
                          A_long dephault) {
    return {PF_Param_SLIDER, name, vmin, vmax, smin, smax, dephault, 0, {}, 0, nullptr, 0, 0};
}
constexpr ParamRow fixSlider(const char *name, double vmin, double vmax, double smin, double smax,
                             double dephault) {
    return {PF_Param_FIX_SLIDER, name, fixed(vmin), fixed(vmax), fixed(smin), fixed(smax),
            fixed(dephault), 0, {}, 0, nullptr, 0, 0};
}
constexpr ParamRow angle(const char *name, double degrees) {
    return {PF_Param_ANGLE, name, 0, 0, 0, 0, fixed(degrees), 0, {}, 0, nullptr, 0, 0};
}
constexpr ParamRow point(const char *name, double xPercent, double yPercent) {
    return {PF_Param_POINT, name, 0, 0, 0, 0, fixed(xPercent), fixed(yPercent), {}, 0, nullptr, 0, 0};
}
constexpr ParamRow checkbox(const char *name, bool on) {
    return {PF_Param_CHECKBOX, name, 0, 0, 0, 0, on ? 1 : 0, 0, {}, 0, nullptr, 0, 0};
}
constexpr ParamRow color(const char *name, A_u_char alpha, A_u_char red, A_u_char green,
                         A_u_char blue) {
    return {PF_Param_COLOR, name, 0, 0, 0, 0, 0, 0, {alpha, red, green, blue}, 0, nullptr, 0, 0};
}
constexpr ParamRow layer(const char *name) {
    return {PF_Param_LAYER, name, 0, 0, 0, 0, 0, 0, {}, 0, nullptr, 0, 0};
}
constexpr ParamRow groupStart(const char *name) {
    return {PF_Param_GROUP_START, name, 0, 0, 0, 0, 0, 0, {}, 0, nullptr, 0, 0};
}
constexpr ParamRow groupEnd() {
    return {PF_Param_GROUP_END, "", 0, 0, 0, 0, 0, 0, {}, 0, nullptr, 0, 0};
}
