/*
 * Maps a typed control name to its index in a parameter set, and sorts parameter types by name and
 * by whether they hold a value. The lookup tries the names the set itself declares, then the
 * alternatives declaredNamesFor gives for the typed name, and ends in a usage error if both fail.
 * Nothing here keeps state between calls.
 */
#include "app/cli/Controls.h"

#include <vector>

#include "app/cli/CliError.h"
#include "app/cli/ControlNotes.h"
#include "app/cli/Text.h"

namespace velumo::cli {

const char *paramTypeName(PF_ParamType type) {
    switch (type) {
        case PF_Param_LAYER:
            return "PF_Param_LAYER";
        case PF_Param_SLIDER:
            return "PF_Param_SLIDER";
        case PF_Param_FIX_SLIDER:
            return "PF_Param_FIX_SLIDER";
        case PF_Param_ANGLE:
            return "PF_Param_ANGLE";
        case PF_Param_CHECKBOX:
            return "PF_Param_CHECKBOX";
        case PF_Param_COLOR:
            return "PF_Param_COLOR";
        case PF_Param_POINT:
            return "PF_Param_POINT";
        case PF_Param_POPUP:
            return "PF_Param_POPUP";
        case PF_Param_NO_DATA:
            return "PF_Param_NO_DATA";
        case PF_Param_GROUP_START:
            return "PF_Param_GROUP_START";
        case PF_Param_GROUP_END:
            return "PF_Param_GROUP_END";
    }
    return "unknown";
}

bool carriesValue(PF_ParamType type) {
    switch (type) {
        case PF_Param_SLIDER:
        case PF_Param_FIX_SLIDER:
        case PF_Param_ANGLE:
        case PF_Param_CHECKBOX:
        case PF_Param_COLOR:
        case PF_Param_POINT:
        case PF_Param_POPUP:
            return true;
        // A type added to the enum counts as having no value until it is listed above.
        default:
            return false;
    }
}

int findControl(std::span<const PF_ParamDef> defs, std::string_view name,
                std::string_view variant) {
    const std::string key = nameKey(name);
    // Collects the names the first loop passes over, so that a failed lookup can suggest the
    // nearest one.
    std::vector<std::string> names;
    for (size_t i = 1; i < defs.size(); ++i) {
        std::string_view declared(defs[i].name);
        if (trim(declared).empty()) continue;  // group ends carry no name
        if (nameKey(declared) == key) return static_cast<int>(i);
        names.emplace_back(declared);
    }
    // Reached only when no declared name matched directly, so a direct match beats an alternative.
    // The outer loop runs over the alternatives: an earlier one wins even if a later one sits at a
    // lower index.
    for (std::string_view declared : declaredNamesFor(name))
        for (size_t i = 1; i < defs.size(); ++i)
            if (sameName(defs[i].name, declared)) return static_cast<int>(i);
    std::string message = "no control " + quotedName(trim(name)) + " in " + std::string(variant);
    if (auto nearest = nearestName(name, names))
        message += "; did you mean " + quotedName(*nearest) + "?";
    message += " (velumo params " + std::string(variant) + " lists them)";
    failUsage(message);
}

}  // namespace velumo::cli
