/*
 * Translates between the controls of an effect and frei0r parameters, in both directions.
 * frei0rParams walks the control definitions and builds the list, bringing numeric defaults onto
 * frei0r's 0..1 scale; controlValue goes the other way, from a host's value to the units and
 * limits of the control. The text functions describe that mapping, and ffmpegValueText calls
 * controlValue to test that a shortened number still gives the same control value. The frame rate
 * leads the list without a control behind it, so it is recognised by control index 0 and converted
 * by framesPerSecond instead. The functions keep no state between calls, and the table of
 * descriptions is constant.
 */
#include "frei0r/Frei0rParams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "app/cli/Controls.h"
#include "app/cli/Text.h"

namespace velumo::frei0r {

namespace {

// What each control does, in the words a host shows beside it. Keyed by the name without
// surrounding blanks, so "Motion speed " and "Motion speed" share a line.
const std::map<std::string, std::string, std::less<>> kWhatItDoes = {
    {"Rendering mode", "How the cloth is drawn"},
    {"Blind frequency", "How many tie points hold the top edge: few wide folds or many narrow"},
    {"Blind rrequency", "How many tie points hold the top edge: few wide folds or many narrow"},
    {"Drape fixation", "Which nodes hold the cloth (corners, tied points or solid edges)"},
    {"Mesh size X", "Nodes across the cloth"},
    {"Mesh size Y", "Nodes from top to bottom"},
    {"Motion speed",
     "How fast the top tie points travel sideways: positive opens, negative closes"},
    {"Folding speed", "How fast the tie points gather, so the cloth bunches into folds"},
    {"Weight", "The mass of each node: heavier cloth hangs straighter"},
    {"Gravity force", "The pull downwards"},
    {"Wind force", "The strength of the wind along the surface normal"},
    {"Wind direction XY", "Where the wind blows from in the picture plane"},
    {"Wind direction XZ", "How much the wind blows towards or away from the camera, in degrees"},
    {"Accelerator", "Simulation speed in percent"},
    {"Acceleration", "Simulation speed in percent"},
    {"Position", "Where the centre of the cloth sits"},
    {"Scale X", "Width of the drawn cloth in percent"},
    {"Scale Y", "Height of the drawn cloth in percent"},
    {"Rotation X", "Tilts the cloth forwards or backwards"},
    {"Rotation Y", "Turns the cloth left or right"},
    {"Rotation Z", "Turns the cloth in the picture plane"},
    {"Check self intersection", "Keeps folds from passing through each other (slower)"},
    {"Time dependent preview", "Simulates every frame from the first one"},
    {"Diffuse", "The cloth's colour where it is lit"},
    {"Specular", "The colour of the highlights"},
    {"Shininess", "How tight the highlights are"},
    {"Shine strength", "How bright the highlights are"},
    {"Self illumination", "How much colour the cloth shows in the shade, in percent"},
    {"Transparancy", "How much of the picture behind shows through, in percent"},
    {"Glass", "Draws the cloth as glass that bends the picture behind it"},
    {"Refraction", "How strongly the glass bends what lies behind it"},
    {"Optical coefficient", "The glass's refractive strength"},
    {"Aberration", "Splits the colours at the glass's edges"},
    {"Texture", "Image painted onto the cloth"},
    {"Texture percent", "How much the texture replaces the diffuse colour"},
    {"Texture bump", "Image whose brightness embosses the cloth"},
    {"Bump percent", "Depth of the embossing"},
    {"Texture opacity", "Image whose brightness sets where the cloth is solid"},
    {"Opacity percent", "How strongly the opacity image acts"},
    {"Texture reflection", "Image mirrored in the cloth"},
    {"Reflection percent", "How strong the reflection is"},
    {"Multiply", "The light's brightness in percent"},
    {"Light color", "The colour of the light"},
    {"Rotate UV", "Moves the light around the cloth, left and right"},
    {"Rotate WV", "Raises or lowers the light, in degrees"},
};

// Ten significant digits without trailing zeros: 0.5 prints as "0.5" and a third as
// "0.3333333333", which hides the last-digit noise of a double.
std::string figure(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return buffer;
}

// A control's value as the control shows it: 16.16 figures in their shortest decimal form.
std::string shownText(const Frei0rParam &p, double value) {
    // The value may come from low + unit * (high - low), which can miss a whole number by a tiny
    // amount, so integer sliders are rounded before printing. Other controls pass through 16.16
    // first, so the text shows what the control can really store.
    if (p.controlType == PF_Param_SLIDER) return figure(std::round(value));
    return cli::fixedText(cli::toFixed(value));
}

// The control's value in its own units (what `velumo render --set` takes).
double shownValue(const PF_ParamDef &def) {
    // Integer sliders store their default as it is; fixed sliders and angles store it in 16.16,
    // where 98304 / 65536 is 1.5.
    switch (def.param_type) {
        case PF_Param_SLIDER:
            return def.u.sd.dephault;
        case PF_Param_FIX_SLIDER:
            return def.u.fd.dephault / 65536.0;
        case PF_Param_ANGLE:
            return def.u.ad.dephault / 65536.0;
        default:
            return 0;
    }
}

// control stays 0 and controlType stays PF_Param_NO_DATA, which marks the entry as having no
// control. Index 0 is the input layer, so no entry made from a control can share that mark. The
// valid limits of 1 and 1000 are those framesPerSecond applies, and the default is 25 / 100 =
// 0.25.
Frei0rParam frameRateParam() {
    Frei0rParam p;
    p.name = kFrameRateName;
    p.type = Frei0rType::Double;
    p.low = 0;
    p.high = kFrameRateScale;
    p.validLow = 1;
    p.validHigh = 1000;
    p.dephault.number = kDefaultFps / kFrameRateScale;
    p.explanation =
        "Frames per second of the footage, which turns the host's time into the frame the cloth "
        "is simulated to; 0..1 = 0..100 fps, default 0.25 = 25 fps";
    return p;
}

// The inverse of the line controlValue uses: on a range of -10..10 a shown 2.5 gives (2.5 + 10) /
// 20 = 0.625. The range must not be empty, and a value outside low..high gives a result outside
// 0..1.
double unitOf(const Frei0rParam &p, double shown) {
    return (shown - p.low) / (p.high - p.low);
}

}  // namespace

std::vector<Frei0rParam> frei0rParams(std::span<const PF_ParamDef> defs) {
    // With the frame rate in front and some controls left out, a position in this list is not a
    // control index; p.control holds the link back to the definitions.
    std::vector<Frei0rParam> list{frameRateParam()};
    for (std::size_t i = 1; i < defs.size(); ++i) {
        const PF_ParamDef &def = defs[i];
        // Layers have a test of their own because they are offered as a file path rather than as a
        // control value. Each entry skipped here moves the following ones up, and hosts address
        // parameters by position.
        if (!cli::carriesValue(def.param_type) && def.param_type != PF_Param_LAYER) continue;
        Frei0rParam p;
        p.name = def.name;
        p.control = static_cast<PF_ParamIndex>(i);
        p.controlType = def.param_type;
        switch (def.param_type) {
            case PF_Param_CHECKBOX:
                p.type = Frei0rType::Bool;
                p.dephault.number = def.u.bd.dephault ? 1 : 0;
                break;
            case PF_Param_SLIDER:
                // 0..1 spans the slider's travel, while the valid range may be wider and is
                // reached by values outside 0..1. With a slider of -10..10 and valid limits of
                // -100..100, the value 1.5 means -10 + 1.5 * 20 = 20.
                p.low = def.u.sd.slider_min;
                p.high = def.u.sd.slider_max;
                p.validLow = def.u.sd.valid_min;
                p.validHigh = def.u.sd.valid_max;
                break;
            case PF_Param_FIX_SLIDER:
                p.low = def.u.fd.slider_min / 65536.0;
                p.high = def.u.fd.slider_max / 65536.0;
                p.validLow = def.u.fd.valid_min / 65536.0;
                p.validHigh = def.u.fd.valid_max / 65536.0;
                break;
            case PF_Param_ANGLE:
                // Angles get one turn for 0..1 whatever their default: 90 degrees is 0.25, -90 is
                // -0.25 and 450 is 1.25.
                p.low = 0;
                p.high = kDegreesPerUnit;
                p.validLow = -32767;  // what 16.16 degrees hold
                p.validHigh = 32767;
                break;
            case PF_Param_COLOR:
                p.type = Frei0rType::Color;
                // Dividing by 255 matches the multiplication in controlValue, so 128 becomes about
                // 0.502 and rounds back to 128.
                p.dephault.rgb[0] = def.u.cd.dephault.red / 255.0f;
                p.dephault.rgb[1] = def.u.cd.dephault.green / 255.0f;
                p.dephault.rgb[2] = def.u.cd.dephault.blue / 255.0f;
                break;
            case PF_Param_POINT:
                p.type = Frei0rType::Position;
                // Point defaults are percentages of the frame in 16.16: 3276800 / 65536 is 50, and
                // 50 / 100 gives 0.5, the middle.
                p.dephault.x = def.u.td.x_dephault / 65536.0 / 100.0;
                p.dephault.y = def.u.td.y_dephault / 65536.0 / 100.0;
                break;
            case PF_Param_POPUP: {
                p.type = Frei0rType::String;
                p.choices = cli::popupChoices(def);
                // Popup choices count from 1, so choice 1 is element 0. A default outside the list
                // is written as its number instead of being used as an index.
                const auto chosen = static_cast<std::size_t>(def.u.pd.dephault);
                p.dephault.text = chosen >= 1 && chosen <= p.choices.size()
                                      ? p.choices[chosen - 1]
                                      : std::to_string(chosen);
                break;
            }
            case PF_Param_LAYER:
                // The default text stays empty, which means no image.
                p.type = Frei0rType::String;
                break;
            default:
                break;
        }
        // Has to follow the switch, since unitOf needs the low and high set there. The other types
        // have already stored their defaults in their own fields.
        if (p.type == Frei0rType::Double) p.dephault.number = unitOf(p, shownValue(def));
        const auto found = kWhatItDoes.find(cli::trim(p.name));
        // A control without a line in the table is explained by its own trimmed name, so new
        // controls work without an entry.
        p.explanation = found != kWhatItDoes.end() ? found->second : std::string(cli::trim(p.name));
        // mappingText reads the type, ranges, choices and default, so it can run only once those
        // are filled in.
        p.explanation += "; " + mappingText(p);
        list.push_back(std::move(p));
    }
    return list;
}

// 0.25 gives 25, 0 is raised to 1 and 20 is held at 1000. Infinity and NaN give the default of 25;
// the test is needed because clamp would let NaN through.
double framesPerSecond(double value) {
    const double fps = value * kFrameRateScale;
    return std::isfinite(fps) ? std::clamp(fps, 1.0, 1000.0) : kDefaultFps;
}

std::optional<ParamValue> controlValue(const Frei0rParam &param, const Frei0rValue &value,
                                       const ParamValue &current, cli::LayerSize layer) {
    // Starting from the current value keeps whatever fields this control's type does not write.
    ParamValue result = current;
    auto channel = [](float v) {
        // NaN is caught before clamp, which would return it unchanged and leave lround without a
        // defined result. Infinity also becomes 0 here. A plain 0.5 gives 127.5, which rounds away
        // from zero to 128.
        const float c = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
        return static_cast<A_u_char>(std::lround(c * 255.0f));
    };
    switch (param.controlType) {
        case PF_Param_CHECKBOX:
            result.scalar = value.number >= 0.5 ? 1 : 0;
            return result;
        case PF_Param_SLIDER:
        case PF_Param_FIX_SLIDER:
        case PF_Param_ANGLE: {
            // Infinity and NaN are refused rather than clamped, so a broken number does not push
            // the control to one of its limits.
            if (!std::isfinite(value.number)) return std::nullopt;
            // On a range of -10..10 the value 0.625 gives -10 + 0.625 * 20 = 2.5. The clamp uses
            // the valid limits and not low and high, which is what lets values outside 0..1 go on
            // past the slider's ends.
            const double shown = std::clamp(param.low + value.number * (param.high - param.low),
                                            param.validLow, param.validHigh);
            result.scalar = param.controlType == PF_Param_SLIDER
                                ? static_cast<A_long>(std::lround(shown))
                                : cli::toFixed(shown);
            return result;
        }
        case PF_Param_COLOR:
            result.color.red = channel(value.rgb[0]);
            result.color.green = channel(value.rgb[1]);
            result.color.blue = channel(value.rgb[2]);
            return result;
        case PF_Param_POINT: {
            if (!std::isfinite(value.x) || !std::isfinite(value.y)) return std::nullopt;
            // 16.16 pixels hold +-32767; a point far outside the frame stops there.
            auto pixels = [](double relative, int size) {
                return cli::toFixed(std::clamp(relative * size, -32767.0, 32767.0));
            };
            // Relative positions scale with the layer: x = 0.5 on a width of 1920 is pixel 960,
            // and the same value on another size stays in the middle.
            result.x = pixels(value.x, layer.width);
            result.y = pixels(value.y, layer.height);
            return result;
        }
        case PF_Param_POPUP: {
            const std::string_view text = cli::trim(value.text);
            // Names are tried before numbers, so with the choices "2", "4" and "8" the text "2"
            // picks the first choice and not the second.
            for (std::size_t i = 0; i < param.choices.size(); ++i) {
                if (cli::sameName(text, param.choices[i])) {
                    result.scalar = static_cast<A_long>(i + 1);
                    return result;
                }
            }
            // The range is tested before the narrowing cast, so a huge number is refused instead
            // of wrapping round to some valid choice.
            if (auto number = cli::parseInteger(text);
                number && *number >= 1 && *number <= static_cast<long long>(param.choices.size())) {
                result.scalar = static_cast<A_long>(*number);
                return result;
            }
            return std::nullopt;
        }
        default:
            // Layers and the frame rate end here, as neither has a control value to return.
            return std::nullopt;
    }
}

std::string mappingText(const Frei0rParam &param) {
    switch (param.type) {
        case Frei0rType::Bool:
            return std::string("on or off, default ") + (param.dephault.number ? "on" : "off");
        case Frei0rType::Color:
            return "colour, default " + ffmpegValueText(param, param.dephault);
        case Frei0rType::Position:
            return "x, y relative to the frame (0,0 top left, 1,1 bottom right), default " +
                   figure(param.dephault.x) + ", " + figure(param.dephault.y);
        case Frei0rType::String: {
            // Layers and popups share the String type, so controlType has to tell them apart; a
            // layer has no choices to list.
            if (param.controlType == PF_Param_LAYER)
                return "path of an image or of a #### numbered sequence; empty for none";
            std::string text = "one of ";
            for (std::size_t i = 0; i < param.choices.size(); ++i)
                text += (i ? "|" : "") + param.choices[i];
            return text + " (or its number 1.." + std::to_string(param.choices.size()) +
                   "), default " + param.dephault.text;
        }
        case Frei0rType::Double:
        default:
            break;
    }
    // Handled before the general case because the frame rate has no control type for shownText to
    // go by.
    if (param.control == 0)
        return "0..1 = 0..100 frames per second, default " + ffmpegValueText(param, param.dephault);
    // Takes the default from 0..1 back to the control's units, so the text can give both, as in
    // "default 0.625 = 2.5".
    const double shown = param.low + param.dephault.number * (param.high - param.low);
    std::string text =
        "0..1 = " + shownText(param, param.low) + ".." + shownText(param, param.high);
    // Angles also accept values beyond 0..1, but their limits are merely those of 16.16 storage,
    // so no range is printed for them.
    if (param.controlType == PF_Param_ANGLE)
        text += " degrees";
    else if (param.validLow < param.low || param.validHigh > param.high)
        text += " (beyond 0..1 up to " + shownText(param, param.validLow) + ".." +
                shownText(param, param.validHigh) + ")";
    return text + ", default " + ffmpegValueText(param, param.dephault) + " = " +
           shownText(param, shown);
}

std::string ffmpegValueText(const Frei0rParam &param, const Frei0rValue &value) {
    switch (param.type) {
        case Frei0rType::Bool:
            return value.number >= 0.5 ? "y" : "n";
        case Frei0rType::Color: {
            char buffer[16];
            auto byte = [](float v) {
                // Clamps and rounds as controlValue does for finite channels, so the hex digits
                // show the bytes the control would get.
                return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * 255));
            };
            std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", byte(value.rgb[0]),
                          byte(value.rgb[1]), byte(value.rgb[2]));
            return buffer;
        }
        case Frei0rType::Position:
            return figure(value.x) + "/" + figure(value.y);
        case Frei0rType::String:
            return value.text;
        case Frei0rType::Double:
        default:
            break;
    }
    // The frame rate must leave here: controlValue returns nullopt for it, and the dereference
    // below needs a value.
    if (param.control == 0) return figure(value.number);
    // The shortest figure that lands on the same control value, so that a default copied from
    // the listing gives exactly the default.
    const ParamValue exact = *controlValue(param, value, ParamValue{}, cli::LayerSize{});
    char buffer[40];
    // Tries one more digit at a time until the control value matches. For an integer slider of
    // 1..50 with default 10 the number is 9 / 49 = 0.18367...: "0.2" gives 10.8, which rounds to
    // 11, but "0.18" gives 9.82, which rounds to 10, so "0.18" is returned. Seventeen digits
    // reproduce a double exactly, so the last try matches at the latest.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, value.number);
        Frei0rValue shorter;
        shorter.number = std::strtod(buffer, nullptr);
        if (controlValue(param, shorter, ParamValue{}, cli::LayerSize{}) == exact) break;
    }
    return buffer;
}

std::string frei0rListText(std::span<const Frei0rParam> params, const std::string &variant,
                           const std::string &module) {
    // Indexed by the number of Frei0rType, so the order must follow the enum.
    const char *typeNames[] = {"bool", "double", "color", "position", "string"};
    std::string out = variant + " as the frei0r filter " + module + ": " +
                      std::to_string(params.size()) +
                      " parameters, in the order FFmpeg's frei0r filter takes them\n";
    char line[512];
    // The heading uses the same column widths as the rows below; change them together to keep the
    // columns aligned.
    std::snprintf(line, sizeof line, "%5s  %-26s %-9s %s\n", "index", "name", "type",
                  "value and default");
    out += line;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Frei0rParam &p = params[i];
        std::snprintf(line, sizeof line, "%5zu  %-26s %-9s %s\n", i,
                      cli::quotedName(p.name).c_str(), typeNames[static_cast<int>(p.type)],
                      mappingText(p).c_str());
        out += line;
    }
    std::string defaults;
    // Comparing addresses finds the first entry, which gets no "|" in front. FFmpeg assigns the
    // values by position, so every parameter is written in list order, even where its text is
    // empty, as for a layer: leaving one out would shift those after it.
    for (const Frei0rParam &p : params)
        defaults += (&p == params.data() ? "" : "|") + ffmpegValueText(p, p.dephault);
    out +=
        "\nEvery default, as FFmpeg's filter_params:\n  frei0r=" + module + ":'" + defaults + "'\n";
    return out;
}

}  // namespace velumo::frei0r
