/*
 * Converts control values between text, JSON and the form the plug-in takes, guided by the type
 * and limits in each control's definition. Reading has one gate: JSON is first turned into the
 * text a person would type, so both routes meet the same checks in parseControlValue. Fractional
 * numbers, angles and point coordinates are held as 16.16 fixed point, a 32-bit integer counting
 * 1/65536ths, and toFixed and fixedText are the pair that converts them. Points are stored in
 * pixels but written as percentages of the layer, so the layer size passed in must be the one the
 * value was made for.
 */
#include "app/cli/ControlValue.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "app/cli/CliError.h"
#include "app/cli/ControlNotes.h"
#include "app/cli/Text.h"

namespace velumo::cli {

namespace {

// Times 65536 this is about 2147483646.7, which rounds to 2147483647, the top of a signed 32-bit
// integer. A bound of 32768 would let toFixed overflow.
constexpr double kFixedLimit = 32767.99998;  // the largest 16.16 figure

// Does not return, which is why callers may use an optional's value right after the check that
// calls this.
[[noreturn]] void badValue(const PF_ParamDef &def, std::string_view text, const std::string &why) {
    failUsage("bad value " + quotedName(trim(text)) + " for " + quotedName(def.name) + ": " + why);
}

// Drops trailing zeros, so a JSON 50.0 becomes "50" and can still be read as a whole number.
std::string numberText(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

// Rounding to four decimals hides the 16.16 error. 33.3333% of 1920 is stored as 41942998, which
// works out at 33.33329996% and is shown as "33.3333". The extent must not be zero.
std::string fixedPercent(PF_Fixed pixels, int extent) {
    return numberText(std::round(pixels / 65536.0 / extent * 100.0 * 1e4) / 1e4);
}

double requireNumber(const PF_ParamDef &def, std::string_view text, const char *what) {
    auto number = parseNumber(text);
    if (!number) badValue(def, text, std::string("expected ") + what);
    return *number;
}

// Compares as long long so that a figure too big for 32 bits is refused before the caller narrows
// it. With fixedPoint the limits are 16.16 and are shown as decimals: 6553600 reads "100".
void checkRange(const PF_ParamDef &def, std::string_view text, long long value, long long min,
                long long max, bool fixedPoint) {
    if (value >= min && value <= max) return;
    auto shown = [&](long long v) {
        return fixedPoint ? fixedText(static_cast<PF_Fixed>(v)) : std::to_string(v);
    };
    failUsage(quotedName(def.name) + " takes " + shown(min) + " to " + shown(max) + "; " +
              std::string(trim(text)) + " is outside that range");
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

PF_Pixel parseColor(const PF_ParamDef &def, std::string_view text, PF_Pixel current) {
    std::string_view hex = trim(text);
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 6 && hex.size() != 8) badValue(def, text, "expected #RRGGBB or #RRGGBBAA");
    // Held in the order they are typed: red, green, blue, alpha. Six digits fill the first three
    // and leave the current alpha; PF_Pixel wants alpha first, hence the reordering at the return.
    int bytes[4] = {0, 0, 0, current.alpha};
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = hexDigit(hex[i]), low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0) badValue(def, text, "expected #RRGGBB or #RRGGBBAA");
        bytes[i / 2] = high * 16 + low;
    }
    return PF_Pixel{static_cast<A_u_char>(bytes[3]), static_cast<A_u_char>(bytes[0]),
                    static_cast<A_u_char>(bytes[1]), static_cast<A_u_char>(bytes[2])};
}

// Each coordinate decides for itself whether it is a percentage, so "50%,120" is allowed. On a
// layer 1920 wide "50%" gives 960 pixels, stored as 62914560. The full text is passed along for
// the error message.
PF_Fixed pointCoordinate(const PF_ParamDef &def, std::string_view full, std::string_view part,
                         int extent) {
    part = trim(part);
    bool percent = !part.empty() && part.back() == '%';
    if (percent) part.remove_suffix(1);
    auto number = parseNumber(part);
    if (!number) badValue(def, full, "expected X,Y in pixels or X%,Y%");
    double pixels = percent ? *number / 100.0 * extent : *number;
    if (std::fabs(pixels) > kFixedLimit)
        badValue(def, full, "the point is too far outside the layer");
    return toFixed(pixels);
}

}  // namespace

// Rounds to the nearest step, so 0.5 gives 32768 and 0.1 gives 6554. The range is not checked
// here: the caller must keep the value within kFixedLimit.
PF_Fixed toFixed(double value) {
    return static_cast<PF_Fixed>(std::llround(value * 65536.0));
}

// Finds the fewest decimals that read back as the same 16.16 value. 6554 is really 0.100006, but
// "0" reads back as 0 and "0.1" as 6554, so the answer is "0.1". Steps lie about 0.000015 apart,
// so five decimals are enough to tell neighbours apart.
std::string fixedText(PF_Fixed value) {
    const double exact = value / 65536.0;
    char buffer[32];
    for (int digits = 0; digits <= 6; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*f", digits, exact);
        if (toFixed(parseNumber(buffer).value_or(0)) == value) break;
    }
    std::string text = buffer;
    if (text == "-0") text = "0";
    return text;
}

// A definition without a name list gives an empty vector, so callers must check its size before
// indexing.
std::vector<std::string> popupChoices(const PF_ParamDef &def) {
    std::vector<std::string> choices;
    if (def.u.pd.namesptr)
        for (auto choice : split(def.u.pd.namesptr, '|')) choices.emplace_back(choice);
    return choices;
}

// A point's default is a 16.16 percentage of the layer, unlike its value, which is in pixels. A
// default of 3276800 means 50, and on a layer 1920 wide that becomes 960 pixels.
ParamValue startingValue(const PF_ParamDef &def, LayerSize layer) {
    ParamValue value = valueOf(def);
    if (def.param_type == PF_Param_POINT) {
        value.x = toFixed(def.u.td.x_dephault / 65536.0 / 100.0 * layer.width);
        value.y = toFixed(def.u.td.y_dephault / 65536.0 / 100.0 * layer.height);
    }
    return value;
}

// Starts from a copy of current and changes just the fields this type uses, so the rest carries
// over. Each case ends in a return or a throw, so none runs into the next.
ParamValue parseControlValue(const PF_ParamDef &def, std::string_view text, LayerSize layer,
                             const ParamValue &current) {
    ParamValue value = current;
    switch (def.param_type) {
        case PF_Param_SLIDER: {
            auto number = parseInteger(text);
            if (!number) badValue(def, text, "expected a whole number");
            checkRange(def, text, *number, def.u.sd.valid_min, def.u.sd.valid_max, false);
            value.scalar = static_cast<A_long>(*number);
            return value;
        }
        case PF_Param_FIX_SLIDER: {
            double number = requireNumber(def, text, "a number");
            // Far outside any range, the figure would not fit 16.16; it is refused all the same.
            const double scaled = number * 65536.0;
            // The limits are stored in 16.16, so the figure is scaled before it is compared: "2.5"
            // becomes 163840. The two extreme values lie outside any 32-bit limits, so checkRange
            // is sure to refuse them.
            const long long fixedValue = std::fabs(scaled) < 1e15 ? std::llround(scaled)
                                         : scaled < 0             ? LLONG_MIN
                                                                  : LLONG_MAX;
            checkRange(def, text, fixedValue, def.u.fd.valid_min, def.u.fd.valid_max, true);
            value.scalar = static_cast<A_long>(fixedValue);
            return value;
        }
        case PF_Param_ANGLE: {
            std::string_view degrees = trim(text);
            // The size test keeps a text that is nothing but a unit whole, so that it fails as a
            // number. "°" takes more than one byte in UTF-8, so the end is compared as a string.
            for (std::string_view unit : {"°", "deg"})
                if (degrees.size() > unit.size() &&
                    degrees.substr(degrees.size() - unit.size()) == unit)
                    degrees.remove_suffix(unit.size());
            double number = requireNumber(def, degrees, "degrees");
            // The bound is what 16.16 can hold, not a full turn: 720 stays 720 and is not wrapped
            // to 0, so keys can describe several turns.
            if (std::fabs(number) > kFixedLimit)
                failUsage(quotedName(def.name) + " takes -32767 to 32767 degrees; " +
                          std::string(trim(text)) + " is outside that range");
            value.scalar = toFixed(number);
            return value;
        }
        case PF_Param_CHECKBOX: {
            std::string key = nameKey(text);
            if (key == "on" || key == "true" || key == "1" || key == "yes")
                value.scalar = 1;
            else if (key == "off" || key == "false" || key == "0" || key == "no")
                value.scalar = 0;
            else
                badValue(def, text, "expected on or off");
            return value;
        }
        case PF_Param_COLOR:
            value.color = parseColor(def, text, current.color);
            return value;
        case PF_Param_POINT: {
            auto parts = split(text, ',');
            if (parts.size() != 2) badValue(def, text, "expected X,Y in pixels or X%,Y%");
            value.x = pointCoordinate(def, text, parts[0], layer.width);
            value.y = pointCoordinate(def, text, parts[1], layer.height);
            return value;
        }
        case PF_Param_POPUP: {
            auto choices = popupChoices(def);
            // A whole number is taken as a position counted from 1 before any name is tried, so a
            // choice whose name is itself a number cannot be picked by that name.
            if (auto number = parseInteger(text)) {
                checkRange(def, text, *number, 1, def.u.pd.num_choices, false);
                value.scalar = static_cast<A_long>(*number);
                return value;
            }
            // Tries the text as typed and in its declared spelling, so "Left tied" finds "Left
            // tired". The first match wins, and i + 1 turns the index into the popup's position.
            for (size_t i = 0; i < choices.size(); ++i)
                if (sameName(choices[i], text) || sameName(choices[i], declaredChoiceSpelling(text))) {
                    value.scalar = static_cast<A_long>(i + 1);
                    return value;
                }
            std::string list;
            for (const auto &choice : choices) list += (list.empty() ? "" : ", ") + choice;
            std::string why = "choose one of " + list + " (or its number)";
            if (auto nearest = nearestName(text, choices))
                why = "did you mean " + quotedName(*nearest) + "? " + why;
            badValue(def, text, why);
        }
        case PF_Param_LAYER:
            failUsage(
                quotedName(def.name) +
                " is a layer; give it a file with --texture, --bump, --opacity or --reflection");
        default:
            failUsage(quotedName(def.name) + " has no value to set");
    }
}

// A JSON kind that does not fit the control is an input error, while a value that
// parseControlValue refuses is a usage error, as it is on the command line.
ParamValue controlValueFromJson(const PF_ParamDef &def, const Json &json, LayerSize layer,
                                const ParamValue &current) {
    if (json.is_string())
        return parseControlValue(def, json.get_ref<const std::string &>(), layer, current);
    if (json.is_boolean()) {
        if (def.param_type != PF_Param_CHECKBOX)
            failInput(quotedName(def.name) + " does not take true or false");
        return parseControlValue(def, json.get<bool>() ? "on" : "off", layer, current);
    }
    if (json.is_number()) {
        // Without this test the number 112233 would become six valid hex digits and pass as a
        // colour.
        if (def.param_type == PF_Param_COLOR || def.param_type == PF_Param_POINT)
            failInput(quotedName(def.name) + " does not take a plain number");
        return parseControlValue(def, numberText(json.get<double>()), layer, current);
    }
    if (json.is_array() && def.param_type == PF_Param_POINT) {
        // Plain numbers in a pair are percentages: [50, 25] becomes "50%,25%", which is 960,270 on
        // a 1920 by 1080 layer. Pairs of another size or kind drop to the error below.
        if (json.size() == 2 && json[0].is_number() && json[1].is_number())
            return parseControlValue(def,
                                     numberText(json[0].get<double>()) + "%," +
                                         numberText(json[1].get<double>()) + "%",
                                     layer, current);
    }
    failInput(quotedName(def.name) + " cannot take " + jsonKindName(json));
}

// Writes text that parseControlValue can read back. Colours carry all eight digits, so reading one
// does not depend on the current alpha.
std::string controlValueText(const PF_ParamDef &def, const ParamValue &value, LayerSize layer) {
    switch (def.param_type) {
        case PF_Param_SLIDER:
            return std::to_string(value.scalar);
        case PF_Param_FIX_SLIDER:
        case PF_Param_ANGLE:
            return fixedText(value.scalar);
        case PF_Param_CHECKBOX:
            return value.scalar ? "on" : "off";
        case PF_Param_COLOR: {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", value.color.red,
                          value.color.green, value.color.blue, value.color.alpha);
            return buffer;
        }
        case PF_Param_POINT:
            return fixedPercent(value.x, layer.width) + "%," + fixedPercent(value.y, layer.height) +
                   "%";
        case PF_Param_POPUP: {
            auto choices = popupChoices(def);
            // A position outside the list is shown as its number, which also covers a popup
            // without names.
            if (value.scalar >= 1 && static_cast<size_t>(value.scalar) <= choices.size())
                return choices[static_cast<size_t>(value.scalar) - 1];
            return std::to_string(value.scalar);
        }
        default:
            return "";
    }
}

// Popups are written by position, not by name, and points as percentages, the meaning
// controlValueFromJson gives to plain numbers. Types without a value become null.
Json controlValueJson(const PF_ParamDef &def, const ParamValue &value, LayerSize layer) {
    switch (def.param_type) {
        case PF_Param_SLIDER:
        case PF_Param_POPUP:
            return Json(value.scalar);
        case PF_Param_FIX_SLIDER:
        case PF_Param_ANGLE:
            // Going through fixedText writes the short figure, 0.1 for 6554, in place of 0.100006.
            return Json(parseNumber(fixedText(value.scalar)).value_or(0));
        case PF_Param_CHECKBOX:
            return Json(value.scalar != 0);
        case PF_Param_COLOR:
            return Json(controlValueText(def, value, layer));
        case PF_Param_POINT:
            return Json::array({parseNumber(fixedPercent(value.x, layer.width)).value_or(0),
                                parseNumber(fixedPercent(value.y, layer.height)).value_or(0)});
        default:
            return Json();
    }
}

}  // namespace velumo::cli
