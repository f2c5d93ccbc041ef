// Control values in the units the controls show: numbers, degrees, #RRGGBB, a popup's choice
// name or number, on/off, a point as X,Y pixels or X%,Y% of the layer.
#pragma once

#include <string>
#include <string_view>

#include "app/cli/JsonText.h"
#include "app/host/ParamTrack.h"
#include "hostapi/pf_params.h"

namespace velumo::cli {

struct LayerSize {
    int width = 1920, height = 1080;
};

// The value a control starts with: its default, a point's percentages made layer pixels.
ParamValue startingValue(const PF_ParamDef &def, LayerSize layer);

// `text` as a value of `def`; throws a usage error that names the control and, for a number
// outside the valid range, the range. A colour without alpha keeps the alpha of `current`.
ParamValue parseControlValue(const PF_ParamDef &def, std::string_view text, LayerSize layer,
                             const ParamValue &current);
// A preset's JSON value: numbers and true/false as themselves, strings as parseControlValue.
ParamValue controlValueFromJson(const PF_ParamDef &def, const Json &json, LayerSize layer,
                                const ParamValue &current);

// The value as a person would type it back: "2.5", "90", "#808080", "Phong", "on", "50%,50%".
std::string controlValueText(const PF_ParamDef &def, const ParamValue &value, LayerSize layer);
// The value for JSON: a number for sliders and angles, true/false for check boxes, "#RRGGBBAA"
// for colours, the choice number for popups, [x%, y%] for points (the control listing's form).
Json controlValueJson(const PF_ParamDef &def, const ParamValue &value, LayerSize layer);

// The shortest decimal that reads back to the same 16.16 figure: 0x9CCCD is "9.8".
std::string fixedText(PF_Fixed value);
PF_Fixed toFixed(double value);

// The choices of a popup, split at '|'.
std::vector<std::string> popupChoices(const PF_ParamDef &def);

}  // namespace velumo::cli
