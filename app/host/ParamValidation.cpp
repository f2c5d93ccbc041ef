/*
 * Decides whether a parameter definition may be kept: the type selects which fields are tested,
 * then the name is checked for every known type. Nothing is changed or recorded, and the caller
 * learns only the error code, not which rule failed.
 */
#include "app/host/ParamValidation.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace velumo {

namespace {
// Taking the array by reference keeps its size; as a plain pointer, sizeof would give the
// pointer's size.
bool terminatedWithin(const char (&text)[32]) {
    return std::memchr(text, '\0', sizeof text);
}

// Serves both slider types, whose fields have the same names. The default need only lie in the
// valid range: valid 0..100 with slider 0..50 accepts a default of 75.
template <typename T>
bool rangesConsistent(const T &s) {
    return s.valid_min <= s.valid_max && s.valid_min <= s.slider_min &&
           s.slider_min <= s.slider_max && s.slider_max <= s.valid_max &&
           s.valid_min <= s.dephault && s.dephault <= s.valid_max && s.valid_min <= s.value &&
           s.value <= s.valid_max && terminatedWithin(s.value_str) &&
           terminatedWithin(s.value_desc);
}

bool popupConsistent(const PF_PopupDef &p) {
    if (p.namesptr == nullptr || p.num_choices < 1) return false;
    const std::string_view names(p.namesptr);
    // "A|B|C" has two bars and so three entries, which num_choices must equal.
    const auto entries = 1 + std::count(names.begin(), names.end(), '|');
    return entries == p.num_choices && p.dephault >= 1 && p.dephault <= p.num_choices &&
           p.value >= 1 && p.value <= p.num_choices;
}
}  // namespace

PF_Err validateDefinition(const PF_ParamDef &def) {
    // Read as a plain integer: a plug-in may pass any number, and only known ones name a type.
    A_long type;
    static_assert(sizeof type == sizeof def.param_type);
    std::memcpy(&type, &def.param_type, sizeof type);
    bool consistent = true;
    switch (type) {
        case PF_Param_SLIDER:
            consistent = rangesConsistent(def.u.sd);
            break;
        case PF_Param_FIX_SLIDER:
            consistent = rangesConsistent(def.u.fd);
            break;
        case PF_Param_POPUP:
            consistent = popupConsistent(def.u.pd);
            break;
        case PF_Param_CHECKBOX:
            consistent = (def.u.bd.value == 0 || def.u.bd.value == 1) &&
                         (def.u.bd.dephault == 0 || def.u.bd.dephault == 1);
            break;
        case PF_Param_LAYER:
            consistent = def.u.ld.dephault == PF_LayerDefault_NONE ||
                         def.u.ld.dephault == PF_LayerDefault_MYSELF;
            break;
        // These types have no rule of their own; only the name can fail.
        case PF_Param_ANGLE:
        case PF_Param_COLOR:
        case PF_Param_POINT:
        case PF_Param_NO_DATA:
        case PF_Param_GROUP_START:
        case PF_Param_GROUP_END:
            break;
        default:
            return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    }
    // Tested after the switch, so an unknown type is reported as such even if its name is bad too.
    if (!terminatedWithin(def.name)) return PF_Err_BAD_CALLBACK_PARAM;
    return consistent ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

}  // namespace velumo
