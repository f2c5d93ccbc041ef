// How the controls of a loaded parameter set appear as frei0r parameters: one frei0r parameter
// per control that carries a value or a layer, in the order the plug-in declares them, after the
// "Frame rate" of our own. The list is made from the definitions the plug-in hands its host, so a
// control added to a set reaches the frei0r filters without a line here.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/cli/ControlValue.h"
#include "hostapi/pf_params.h"

namespace velumo::frei0r {

// The frei0r parameter types, numbered as F0R_PARAM_* (checked where frei0r.h is included).
enum class Frei0rType { Bool = 0, Double = 1, Color = 2, Position = 3, String = 4 };

// A frei0r value of any type; the fields the type does not use stay as they are.
struct Frei0rValue {
    double number = 0;         // Bool (0 or 1) and Double
    float rgb[3] = {0, 0, 0};  // Color, 0..1 each
    double x = 0, y = 0;       // Position, relative to the frame: 0,0 top left, 1,1 bottom right
    std::string text;          // String: a choice, or the file of a texture layer
};

struct Frei0rParam {
    std::string name;  // the control's name as declared, blanks and spelling kept
    Frei0rType type = Frei0rType::Double;
    std::string explanation;    // what the control does and how the frei0r value maps onto it
    PF_ParamIndex control = 0;  // its index in params[]; 0 for the frame rate, which is ours
    PF_ParamType controlType = PF_Param_NO_DATA;
    double low = 0, high = 1;            // Double: the control's values at 0 and at 1
    double validLow = 0, validHigh = 0;  // Double: the control's valid range (angles: none)
    std::vector<std::string> choices;    // popups
    Frei0rValue dephault;
};

inline constexpr const char *kFrameRateName = "Frame rate";
inline constexpr double kFrameRateScale = 100.0;  // frame rate = value x 100: 0.25 is 25 fps
inline constexpr double kDefaultFps = 25.0;
// An angle's 0..1 covers one turn.
inline constexpr double kDegreesPerUnit = 360.0;

// `defs` as the host collected them (index 0 the input layer).
std::vector<Frei0rParam> frei0rParams(std::span<const PF_ParamDef> defs);

// A frei0r value as the control's value on a frame of `layer`'s size. Doubles outside 0..1
// carry on along the same line up to the control's valid range. A choice is its name (any case)
// or its number; text that is neither gives nullopt, and the caller keeps the value it had.
std::optional<ParamValue> controlValue(const Frei0rParam &param, const Frei0rValue &value,
                                       const ParamValue &current, cli::LayerSize layer);
// The frames per second a "Frame rate" value stands for: value x 100, at least 1.
double framesPerSecond(double value);

// "double 0..1 = -10..10", "string: a choice name or number", ...: the mapping in a few words.
std::string mappingText(const Frei0rParam &param);
// The value as FFmpeg's frei0r filter reads it: "0.625", "y", "#808080", "0.5/0.5", "Phong".
std::string ffmpegValueText(const Frei0rParam &param, const Frei0rValue &value);
// The listing for `velumo params VARIANT --frei0r`: one row per frei0r parameter, then the
// FFmpeg filter with every default, as a start for a command line.
std::string frei0rListText(std::span<const Frei0rParam> params, const std::string &variant,
                           const std::string &module);

}  // namespace velumo::frei0r
