/*
 * Holds a fixed table of presets and looks them up by name or hands out the whole table. The JSON
 * is kept as text and is not parsed here, so a mistake in it shows only when a caller reads it.
 */
#include "app/cli/BuiltinPresets.h"

#include "app/cli/Text.h"

namespace velumo::cli {

namespace {

// Each entry names its variant twice, in the field and in the JSON, and the two must be changed
// together. The raw strings end at the first bracket followed by a quote, so the JSON cannot
// contain that pair.
constexpr BuiltinPreset kPresets[] = {
    {"velvet-curtain", "theatre", "a heavy red velvet stage curtain opening slowly in soft folds",
     R"({"velumo_preset": 1, "variant": "theatre", "values": {
        "Rendering mode": "Phong", "Blind frequency": "Medium", "Motion speed": 0.6,
        "Folding speed": 1.8, "Weight": 3, "Diffuse": "#B01020", "Specular": "#C09080",
        "Shininess": 8, "Shine strength": 25, "Self illumination": 10}})"},
    {"fast-opening", "theatre", "a light curtain that snaps open in many quick folds",
     R"({"velumo_preset": 1, "variant": "theatre", "values": {
        "Rendering mode": "Phong", "Blind frequency": "Frequently", "Motion speed": 3,
        "Folding speed": 6, "Weight": 1.2, "Diffuse": "#E8E0D0", "Shininess": 20,
        "Shine strength": 40}})"},
    {"gathering-tableau", "tableau", "a satin sheet gathering toward its middle",
     R"({"velumo_preset": 1, "variant": "tableau", "values": {
        "Rendering mode": "Phong", "Blind frequency": "Medium", "Motion speed": 1.5,
        "Folding speed": 3, "Diffuse": "#D8C8A0", "Specular": "#FFFFFF", "Shininess": 30,
        "Shine strength": 80}})"},
    {"drape-in-wind", "drape", "a blue drape held by its top corners, blown by a strong wind",
     R"({"velumo_preset": 1, "variant": "drape", "values": {
        "Rendering mode": "Phong", "Drape fixation": "Top corners", "Wind force": 110,
        "Wind direction XZ": 30, "Diffuse": "#2040A0", "Shininess": 12,
        "Shine strength": 30}})"},
};

}  // namespace

std::span<const BuiltinPreset> builtinPresets() {
    return kPresets;
}

// The result points into the static table, so it stays valid for the whole run and is not the
// caller's to free.
const BuiltinPreset *findBuiltinPreset(std::string_view name) {
    for (const BuiltinPreset &preset : kPresets)
        if (sameName(preset.name, name)) return &preset;
    return nullptr;
}

}  // namespace velumo::cli
