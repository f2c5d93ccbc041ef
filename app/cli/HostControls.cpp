/*
 * Builds a run's control values in layers and passes them to the host. gatherControls loads the
 * preset into one ControlSettings and then applies the set and key options to that same object, so
 * the order of the steps matters. applyControls hands over the plain values first, then one
 * keyframe track per control.
 */
#include "app/cli/HostControls.h"

#include "app/cli/BuiltinPresets.h"
#include "app/cli/Preset.h"
#include "app/cli/Text.h"

namespace velumo::cli {

ControlSettings gatherControls(const RenderOptions &options, EffectSession &session,
                               LayerSize layer) {
    ControlSettings settings;
    const auto defs = session.definitions();
    const std::string variant = session.variantName();
    // A name without a folder or .json that names a built-in preset is that preset; anything
    // else is a file.
    const std::filesystem::path file(options.preset);
    // The extension is compared in lower case, so "look.JSON" is a file too; a name that the
    // lookup does not find falls through to loadPreset.
    const BuiltinPreset *builtin =
        file.has_parent_path() || lowercase(file.extension().string()) == ".json"
            ? nullptr
            : findBuiltinPreset(options.preset);
    if (builtin)
        loadPresetText(builtin->json, "built-in " + std::string(builtin->name), settings, defs,
                       variant, layer);
    else if (!options.preset.empty())
        loadPreset(options.preset, settings, defs, variant, layer);
    for (const SetOption &set : options.sets) applySetOption(settings, defs, variant, set, layer);
    for (const KeyOption &key : options.keys) applyKeyOption(settings, defs, variant, key, layer);
    return settings;
}

void applyControls(const ControlSettings &settings, EffectHost &host) {
    for (const auto &[index, value] : settings.values) host.setValue(index, value);
    for (const auto &[index, keys] : settings.keys) {
        // Each control gets a fresh track, which is moved into the host call.
        std::vector<Keyframe> track;
        for (const FrameKey &key : keys)
            track.push_back({host.secondsOfFrame(key.frame), key.value});
        host.setKeyframes(index, std::move(track));
    }
}

}  // namespace velumo::cli
