/*
 * Turns preset JSON into control settings and control settings back into preset JSON. Loading
 * parses the text, checks version and variant, then applies plain values and after them keyframes,
 * writing into the caller's settings as each control is read. Saving walks the control definitions
 * instead, so its result names every control that carries a value, set or not. Both directions
 * keep a control either constant or keyframed, with keyframes taking precedence.
 */
#include "app/cli/Preset.h"

#include "app/cli/AtomicFile.h"
#include "app/cli/CliError.h"
#include "app/cli/Controls.h"
#include "app/cli/JsonText.h"
#include "app/cli/Text.h"

namespace velumo::cli {

namespace {

// Written by presetText and demanded by loadPresetText, whose error message spells the number out
// in words of its own, so change them together.
constexpr int kPresetVersion = 1;

// The text up to the first colon and space after the source must stay the same as the prefix that
// loadPresetText compares in its catch block.
[[noreturn]] void badPreset(const std::string &source, const std::string &why) {
    failInput("preset " + source + ": " + why);
}

// Reads the keyframes of one control. They gather in a local list and reach the settings only once
// every pair has passed, so a bad pair leaves this control as it was.
void loadKeys(const Json &list, const std::string &source, const std::string &name,
              ControlSettings &settings, std::span<const PF_ParamDef> defs,
              std::string_view variant, LayerSize layer) {
    if (!list.is_array() || list.empty())
        badPreset(source,
                  "the keys of " + quotedName(name) + " must be a list of [frame, value] pairs");
    int index = findControl(defs, name, variant);
    const PF_ParamDef &def = defs[static_cast<size_t>(index)];
    if (def.flags & PF_ParamFlag_CANNOT_TIME_VARY)
        badPreset(source, quotedName(def.name) + " cannot be animated");
    std::vector<FrameKey> keys;
    // Each key's value is read with the one before it as the current value; the first key has none
    // before it and gets the control's starting value.
    ParamValue previous = startingValue(def, layer);
    for (const Json &pair : list) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number())
            badPreset(source, "each key of " + quotedName(name) + " must be [frame, value]");
        double frame = pair[0].get<double>();
        // Frames must strictly increase: [[0, 0], [60, 5], [60, 7]] fails at the third pair, since
        // 60 <= 60. The first key may sit on any frame, fractions included.
        if (!keys.empty() && frame <= keys.back().frame)
            badPreset(source, "the keys of " + quotedName(name) + " must have increasing frames");
        previous = controlValueFromJson(def, pair[1], layer, previous);
        keys.push_back({frame, previous});
    }
    settings.keys[index] = std::move(keys);
    // A constant from an earlier source or from this preset's own "values" gives way to the keys.
    settings.values.erase(index);
}

}  // namespace

void loadPresetText(std::string_view text, const std::string &source, ControlSettings &settings,
                    std::span<const PF_ParamDef> defs, std::string_view variant, LayerSize layer) {
    auto parsed = parseJson(text);
    if (auto *error = std::get_if<JsonParseError>(&parsed))
        badPreset(source, "line " + std::to_string(error->line) + ", column " +
                              std::to_string(error->column) + ": " + error->message);
    const Json &root = std::get<Json>(parsed);
    if (!root.is_object()) badPreset(source, "expected a JSON object");
    const Json *version = jsonMember(root, "velumo_preset");
    // Compared as a number, so 1 and 1.0 both pass, while a missing member, the string "1" or 2 is
    // refused.
    if (!version || !version->is_number() || version->get<double>() != kPresetVersion)
        badPreset(source, "not a velumo preset of version 1 (no \"velumo_preset\": 1)");
    // The variant is optional: without it, the controls are simply looked up by name in the
    // current variant's set.
    if (const Json *saved = jsonMember(root, "variant")) {
        if (!saved->is_string()) badPreset(source, "\"variant\" must be a string");
        const std::string &name = saved->get_ref<const std::string &>();
        if (!sameName(name, variant))
            badPreset(source, "made for " + name + ", not for " + std::string(variant));
    }
    // A bad control inside the file is the file's fault: report it as such, with the file's name.
    try {
        // Values go before keys: a control listed in both ends up keyframed, because loadKeys
        // erases the constant set here.
        if (const Json *values = jsonMember(root, "values")) {
            if (!values->is_object()) badPreset(source, "\"values\" must be an object");
            for (const auto &[name, value] : values->items()) {
                int index = findControl(defs, name, variant);
                const PF_ParamDef &def = defs[static_cast<size_t>(index)];
                // The current value is the control's starting one, not what the settings already
                // hold, so the result does not depend on what was loaded before.
                ParamValue current = startingValue(def, layer);
                settings.values[index] = controlValueFromJson(def, value, layer, current);
                // Without this, keys set earlier would outlive the new constant, and presetText
                // would write them in its place.
                settings.keys.erase(index);
            }
        }
        if (const Json *keys = jsonMember(root, "keys")) {
            if (!keys->is_object()) badPreset(source, "\"keys\" must be an object");
            for (const auto &[name, list] : keys->items())
                loadKeys(list, source, name, settings, defs, variant, layer);
        }
    } catch (const CliError &error) {
        // Messages from badPreset already carry this prefix and pass through unchanged; those from
        // the control lookup or value parsing gain it here, so the file is named once.
        const std::string prefix = "preset " + source + ": ";
        if (std::string_view(error.what()).starts_with(prefix)) throw;
        badPreset(source, error.what());
    }
}

void loadPreset(const std::filesystem::path &path, ControlSettings &settings,
                std::span<const PF_ParamDef> defs, std::string_view variant, LayerSize layer) {
    loadPresetText(readWholeFile(path, "preset"), path.string(), settings, defs, variant, layer);
}

std::string presetText(const ControlSettings &settings, std::span<const PF_ParamDef> defs,
                       std::string_view variant, LayerSize layer) {
    Json values = Json::object(), keys = Json::object();
    // Index 0 is the effect's input layer by After Effects convention, so the controls start at 1.
    for (size_t i = 1; i < defs.size(); ++i) {
        const PF_ParamDef &def = defs[i];
        if (!carriesValue(def.param_type)) continue;
        const int index = static_cast<int>(i);
        // Points are written as percentages, so a preset fits any frame size.
        auto asJson = [&](const ParamValue &value) {
            if (def.param_type == PF_Param_POINT || def.param_type == PF_Param_POPUP)
                return Json(controlValueText(def, value, layer));
            return controlValueJson(def, value, layer);
        };
        if (auto found = settings.keys.find(index); found != settings.keys.end()) {
            Json list = Json::array();
            for (const FrameKey &key : found->second)
                list.push_back(Json::array({key.frame, asJson(key.value)}));
            keys[def.name] = std::move(list);
            // A keyframed control is left out of "values", so the written file never lists a
            // control twice on its account.
            continue;
        }
        auto found = settings.values.find(index);
        values[def.name] =
            asJson(found != settings.values.end() ? found->second : startingValue(def, layer));
    }
    Json root = {{"velumo_preset", kPresetVersion}, {"variant", std::string(variant)}};
    root["values"] = std::move(values);
    // With no keyframed control the "keys" member is left out, which the loader accepts.
    if (!keys.empty()) root["keys"] = std::move(keys);
    return writeJson(root);
}

void savePreset(const std::filesystem::path &path, const ControlSettings &settings,
                std::span<const PF_ParamDef> defs, std::string_view variant, LayerSize layer) {
    ensureWritableFolder(path.parent_path());
    writeFileAtomically(path, presetText(settings, defs, variant, layer));
}

}  // namespace velumo::cli
