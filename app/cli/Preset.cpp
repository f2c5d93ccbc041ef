#include "app/cli/Preset.h"

#include "app/cli/AtomicFile.h"
#include "app/cli/CliError.h"
#include "app/cli/Controls.h"
#include "app/cli/Json.h"
#include "app/cli/Text.h"

namespace velumo::cli {

namespace {

constexpr int kPresetVersion = 1;

[[noreturn]] void badPreset(const std::string &source, const std::string &why) {
    failInput("preset " + source + ": " + why);
}

void loadKeys(const JsonValue &json, const std::string &source, const std::string &name,
              ControlSettings &settings, std::span<const PF_ParamDef> defs,
              std::string_view variant, LayerSize layer) {
    const JsonArray *list = json.asArray();
    if (!list || list->empty())
        badPreset(source,
                  "the keys of " + quotedName(name) + " must be a list of [frame, value] pairs");
    int index = findControl(defs, name, variant);
    const PF_ParamDef &def = defs[static_cast<size_t>(index)];
    if (def.flags & PF_ParamFlag_CANNOT_TIME_VARY)
        badPreset(source, quotedName(def.name) + " cannot be animated");
    std::vector<FrameKey> keys;
    ParamValue previous = startingValue(def, layer);
    for (const JsonValue &pair : *list) {
        const JsonArray *items = pair.asArray();
        if (!items || items->size() != 2 || !(*items)[0].asNumber())
            badPreset(source, "each key of " + quotedName(name) + " must be [frame, value]");
        double frame = *(*items)[0].asNumber();
        if (!keys.empty() && frame <= keys.back().frame)
            badPreset(source, "the keys of " + quotedName(name) + " must have increasing frames");
        previous = controlValueFromJson(def, (*items)[1], layer, previous);
        keys.push_back({frame, previous});
    }
    settings.keys[index] = std::move(keys);
    settings.values.erase(index);
}

}  // namespace

void loadPresetText(std::string_view text, const std::string &source, ControlSettings &settings,
                    std::span<const PF_ParamDef> defs, std::string_view variant, LayerSize layer) {
    auto parsed = parseJson(text);
    if (auto *error = std::get_if<JsonParseError>(&parsed))
        badPreset(source, "line " + std::to_string(error->line) + ", column " +
                              std::to_string(error->column) + ": " + error->message);
    const JsonValue &root = std::get<JsonValue>(parsed);
    if (!root.asObject()) badPreset(source, "expected a JSON object");
    const JsonValue *version = root.member("velumo_preset");
    if (!version || !version->asNumber() || *version->asNumber() != kPresetVersion)
        badPreset(source, "not a velumo preset of version 1 (no \"velumo_preset\": 1)");
    if (const JsonValue *saved = root.member("variant")) {
        if (!saved->asString()) badPreset(source, "\"variant\" must be a string");
        if (!sameName(*saved->asString(), variant))
            badPreset(source,
                      "made for " + *saved->asString() + ", not for " + std::string(variant));
    }
    // A bad control inside the file is the file's fault: report it as such, with the file's name.
    try {
        if (const JsonValue *values = root.member("values")) {
            if (!values->asObject()) badPreset(source, "\"values\" must be an object");
            for (const auto &[name, value] : *values->asObject()) {
                int index = findControl(defs, name, variant);
                const PF_ParamDef &def = defs[static_cast<size_t>(index)];
                ParamValue current = startingValue(def, layer);
                settings.values[index] = controlValueFromJson(def, value, layer, current);
                settings.keys.erase(index);
            }
        }
        if (const JsonValue *keys = root.member("keys")) {
            if (!keys->asObject()) badPreset(source, "\"keys\" must be an object");
            for (const auto &[name, list] : *keys->asObject())
                loadKeys(list, source, name, settings, defs, variant, layer);
        }
    } catch (const CliError &error) {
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
    JsonObject values, keys;
    for (size_t i = 1; i < defs.size(); ++i) {
        const PF_ParamDef &def = defs[i];
        if (!carriesValue(def.param_type)) continue;
        const int index = static_cast<int>(i);
        // Points are written as percentages, so a preset fits any frame size.
        auto asJson = [&](const ParamValue &value) {
            if (def.param_type == PF_Param_POINT || def.param_type == PF_Param_POPUP)
                return JsonValue(controlValueText(def, value, layer));
            return controlValueJson(def, value, layer);
        };
        if (auto found = settings.keys.find(index); found != settings.keys.end()) {
            JsonArray list;
            for (const FrameKey &key : found->second)
                list.push_back(JsonArray{key.frame, asJson(key.value)});
            keys.emplace_back(def.name, std::move(list));
            continue;
        }
        auto found = settings.values.find(index);
        values.emplace_back(
            def.name,
            asJson(found != settings.values.end() ? found->second : startingValue(def, layer)));
    }
    JsonObject root{{"velumo_preset", kPresetVersion}, {"variant", JsonValue(variant)}};
    root.emplace_back("values", std::move(values));
    if (!keys.empty()) root.emplace_back("keys", std::move(keys));
    return writeJson(JsonValue(std::move(root)));
}

void savePreset(const std::filesystem::path &path, const ControlSettings &settings,
                std::span<const PF_ParamDef> defs, std::string_view variant, LayerSize layer) {
    ensureWritableFolder(path.parent_path());
    writeFileAtomically(path, presetText(settings, defs, variant, layer));
}

}  // namespace velumo::cli
