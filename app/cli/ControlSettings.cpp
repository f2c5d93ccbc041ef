/*
 * Turns the text of set and key options into checked values in a ControlSettings. The work has two
 * stages: the parse functions cut the text into a name and value strings without knowing any
 * control, then the apply functions find the control in the definitions and have parseControlValue
 * read each value. Options must be applied in the order they should count, because a later one
 * replaces what an earlier one stored for the same control.
 */
#include "app/cli/ControlSettings.h"

#include "app/cli/CliError.h"
#include "app/cli/Controls.h"
#include "app/cli/Text.h"

namespace velumo::cli {

namespace {

// The value a new option builds on. Keys are not looked at, so a control that has keys builds on
// its starting value.
ParamValue currentValue(const ControlSettings &settings, const PF_ParamDef &def, int index,
                        LayerSize layer) {
    if (auto found = settings.values.find(index); found != settings.values.end())
        return found->second;
    return startingValue(def, layer);
}

}  // namespace

SetOption parseSetOption(std::string_view text) {
    auto equals = text.find('=');
    if (equals == std::string_view::npos || trim(text.substr(0, equals)).empty())
        failUsage("--set needs \"NAME=VALUE\", got " + quotedName(text));
    // The value may be empty or hold more '=' signs; whether it suits the control is decided in
    // applySetOption.
    return {std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

KeyOption parseKeyOption(std::string_view text) {
    auto equals = text.find('=');
    if (equals == std::string_view::npos || trim(text.substr(0, equals)).empty())
        failUsage("--key needs \"NAME=FRAME:VALUE,FRAME:VALUE,...\", got " + quotedName(text));
    KeyOption option{std::string(text.substr(0, equals)), {}};
    const std::string_view list = text.substr(equals + 1);
    // "Position=0:10,20,30:40,50" splits into "0:10", "20", "30:40" and "50". A piece without a
    // colon is joined to the key before it, comma included, which gives frame 0 "10,20" and frame
    // 30 "40,50".
    for (std::string_view piece : split(list, ',')) {
        auto colon = piece.find(':');
        if (colon == std::string_view::npos) {
            if (option.keys.empty())
                failUsage("malformed keyframe " + quotedName(trim(piece)) + " in --key " +
                          quotedName(option.name) + ": expected FRAME:VALUE");
            option.keys.back().second += "," + std::string(piece);
            continue;
        }
        auto frame = parseNumber(piece.substr(0, colon));
        if (!frame)
            failUsage("malformed keyframe " + quotedName(trim(piece)) + " in --key " +
                      quotedName(option.name) + ": the frame must be a number");
        // Equal frames are refused too, so no frame can have two values.
        if (!option.keys.empty() && *frame <= option.keys.back().first)
            failUsage("keyframes of " + quotedName(option.name) + " must have increasing frames; " +
                      std::string(trim(piece)) + " does not come after frame " +
                      fixedText(toFixed(option.keys.back().first)));
        option.keys.emplace_back(*frame, std::string(piece.substr(colon + 1)));
    }
    // Checked after the loop because a later piece without a colon can still add to a key's value.
    for (const auto &[frame, value] : option.keys)
        if (trim(value).empty())
            failUsage("keyframe at frame " + fixedText(toFixed(frame)) + " of " +
                      quotedName(option.name) + " has no value");
    return option;
}

void applySetOption(ControlSettings &settings, std::span<const PF_ParamDef> defs,
                    std::string_view variant, const SetOption &option, LayerSize layer) {
    const int index = findControl(defs, option.name, variant);
    const PF_ParamDef &def = defs[static_cast<size_t>(index)];
    // The right side of the assignment is evaluated first, so currentValue sees the old entry and
    // not a fresh empty one, and a refused value leaves the settings as they were.
    settings.values[index] =
        parseControlValue(def, option.value, layer, currentValue(settings, def, index, layer));
    settings.keys.erase(index);
}

void applyKeyOption(ControlSettings &settings, std::span<const PF_ParamDef> defs,
                    std::string_view variant, const KeyOption &option, LayerSize layer) {
    const int index = findControl(defs, option.name, variant);
    const PF_ParamDef &def = defs[static_cast<size_t>(index)];
    if (def.flags & PF_ParamFlag_CANNOT_TIME_VARY)
        failUsage(quotedName(def.name) + " cannot be animated; give it one value with --set");
    std::vector<FrameKey> keys;
    ParamValue previous = currentValue(settings, def, index, layer);
    for (const auto &[frame, text] : option.keys) {
        // Each key builds on the one before it: after "#11223380", a key of "#445566" keeps the
        // alpha of 80.
        previous = parseControlValue(def, text, layer, previous);
        keys.push_back({frame, previous});
    }
    // Stored once all keys have parsed, so a bad key changes nothing. Erasing the plain value
    // keeps the control from having both.
    settings.keys[index] = std::move(keys);
    settings.values.erase(index);
}

}  // namespace velumo::cli
