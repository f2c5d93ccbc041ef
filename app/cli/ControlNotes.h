// What `velumo params` tells a person about each control beyond its declaration: a one-line
// explanation and the unit of its value; and the corrected spellings that are taken for the
// declared names, which the plug-ins keep as they have always been.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velumo::cli {

struct ControlNote {
    std::string_view unit;         // "pixels", "degrees", "percent" or "none"
    std::string_view explanation;  // empty when the control is not known here
};

ControlNote controlNote(std::string_view declaredName);

// The corrected spellings taken for a declared control name ("Blind frequency" for
// "Blind rrequency"), and the declared names a spelling stands for.
std::vector<std::string_view> aliasesOf(std::string_view declaredName);
std::vector<std::string_view> declaredNamesFor(std::string_view name);

// A choice name in the declared spelling: "Left tied" becomes "Left tired".
std::string declaredChoiceSpelling(std::string_view choice);

}  // namespace velumo::cli
