// The presets that come with velumo, for `--preset NAME` and `velumo presets`: the same JSON as
// preset files, so that `--save-preset` of a run that used one gives a file to start from.
#pragma once

#include <span>
#include <string_view>

namespace velumo::cli {

struct BuiltinPreset {
    std::string_view name, variant, description, json;
};

std::span<const BuiltinPreset> builtinPresets();
// By name, any case; nullptr when there is none.
const BuiltinPreset *findBuiltinPreset(std::string_view name);

}  // namespace velumo::cli
