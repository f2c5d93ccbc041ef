// Finding a control of a loaded parameter set by the name a person types.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "hostapi/pf_params.h"

namespace velumo::cli {

// "PF_Param_FIX_SLIDER", ...: the type as the SDK names it.
const char *paramTypeName(PF_ParamType type);
// True for the types whose value a person can set (sliders, angles, check boxes, colours,
// points, popups); layers, group markers and the custom control have none.
bool carriesValue(PF_ParamType type);

// The index in params[] of the control called `name` (compared without surrounding blanks and
// case). `defs[0]` is the input layer and never matches. Throws a usage error naming the nearest
// control when there is no such name; `variant` is for that message.
int findControl(std::span<const PF_ParamDef> defs, std::string_view name, std::string_view variant);

}  // namespace velumo::cli
