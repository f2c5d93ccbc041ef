// The control values of one run, gathered from a preset, --set and --key, checked against the
// module's own control definitions before a single frame is rendered.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/ControlValue.h"
#include "app/host/ParamTrack.h"

namespace velumo::cli {

struct FrameKey {
    double frame;
    ParamValue value;
};

// Keyed by params[] index. A control has either a value or keys, never both.
struct ControlSettings {
    std::map<int, ParamValue> values;
    std::map<int, std::vector<FrameKey>> keys;
};

// What a --set or --key option said, before the controls are known.
struct SetOption {
    std::string name, value;  // "NAME=VALUE"
};
struct KeyOption {
    std::string name;
    std::vector<std::pair<double, std::string>> keys;  // "NAME=FRAME:VALUE,FRAME:VALUE,..."
};

// Splits "NAME=VALUE" at its first '='; throws a usage error without one.
SetOption parseSetOption(std::string_view text);
// Splits the keys at the commas that start a new FRAME:; the commas of a point value ("0:10,20")
// stay in the value. Frames must be numbers and strictly increasing.
KeyOption parseKeyOption(std::string_view text);

// Checks each option against `defs` (index 0 the input layer) and records it in `settings`,
// later options overriding earlier ones and the preset. `defaults` gives each control's
// starting value, for a colour that keeps its alpha.
void applySetOption(ControlSettings &settings, std::span<const PF_ParamDef> defs,
                    std::string_view variant, const SetOption &option, LayerSize layer);
void applyKeyOption(ControlSettings &settings, std::span<const PF_ParamDef> defs,
                    std::string_view variant, const KeyOption &option, LayerSize layer);

}  // namespace velumo::cli
