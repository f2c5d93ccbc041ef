// The consistency checks a host applies to a definition handed to add_param.
#pragma once

#include "hostapi/pf_params.h"

namespace velumo {

// PF_Err_NONE for a definition a host accepts. PF_Err_UNRECOGNIZED_PARAM_TYPE for an unknown
// type; PF_Err_BAD_CALLBACK_PARAM for a name (or a slider's value_str / value_desc) not
// terminated within its 32 bytes, valid_min > valid_max, a slider range outside the valid range
// or reversed, a default or value outside the valid range, a popup without choices, with
// num_choices different from its '|'-separated entries, or with a default or value outside
// 1..num_choices, a check box state other than 0 or 1, a layer default other than NONE / MYSELF.
PF_Err validateDefinition(const PF_ParamDef &def);

}  // namespace velumo
