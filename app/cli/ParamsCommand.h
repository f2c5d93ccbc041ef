// `velumo params VARIANT [--json]`: the control set as the module declares it.
#pragma once

#include <span>
#include <string>

#include "app/cli/JsonText.h"
#include "hostapi/pf_params.h"

namespace velumo::cli {

int paramsCommand(std::span<const std::string> words);

// The listing of `defs` (index 0, the input layer, is left out), as JSON and as text.
Json controlListJson(std::span<const PF_ParamDef> defs);
std::string controlListText(std::span<const PF_ParamDef> defs, const std::string &variant);

}  // namespace velumo::cli
