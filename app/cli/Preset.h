// Preset files: every control value of a run, and its keyframes, as JSON that a person can read
// and edit. Values are written in the units the controls show; strings read back exactly as
// --set reads them.
//
//   { "velumo_preset": 1, "variant": "theatre",
//     "values": { "Rendering mode": "Phong", "Motion speed ": 2.5, "Diffuse": "#80808000", ... },
//     "keys": { "Folding speed": [[0, 0], [60, 5]] } }
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "app/cli/ControlSettings.h"

namespace velumo::cli {

// Adds the preset's values and keys to `settings`. Throws an input error naming the file and, for
// malformed JSON, the line and column; a control the set lacks or a value out of range is also
// an input error, since the fault is in the file.
void loadPreset(const std::filesystem::path &path, ControlSettings &settings,
                std::span<const PF_ParamDef> defs, std::string_view variant, LayerSize layer);
void loadPresetText(std::string_view text, const std::string &source, ControlSettings &settings,
                    std::span<const PF_ParamDef> defs, std::string_view variant, LayerSize layer);

// Every control that carries a value: its keys when it has any, else its value from `settings`
// or its default.
std::string presetText(const ControlSettings &settings, std::span<const PF_ParamDef> defs,
                       std::string_view variant, LayerSize layer);
void savePreset(const std::filesystem::path &path, const ControlSettings &settings,
                std::span<const PF_ParamDef> defs, std::string_view variant, LayerSize layer);

}  // namespace velumo::cli
