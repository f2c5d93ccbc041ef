// The three control sets. The theatre and tableau sets share one layout; the drape set replaces
// the tie-point controls with the fixation choice.
#pragma once

#include <array>

#include "host/ParamTable.h"
#include "variants/Variant.h"

inline constexpr const char *kRenderingModes = "Rough|Line|Wire|Flat|Phong|Patches|Bezier";
inline constexpr const char *kBlindFrequencies = "Rare|Medium|Frequently";
inline constexpr const char *kDrapeFixations =
    "Free|Left corners|Top corners|Right corners|Bottom corners|All corners|Left tired|Top tired|"
    "Right tired|Bottom tired|All tired|Left solid|Top solid|Right solid|Bottom solid|All solid";

// The "Material" and "Light" groups, common to every set; `selfIllumination` is the one default
// that differs.
constexpr std::array<ParamRow, 26> materialAndLight(double shininess, double selfIllumination) {
    return {{
        groupStart("Material"),
        color("Diffuse", 0, 128, 128, 128),
        color("Specular", 0, 255, 255, 255),
        fixSlider("Shininess", -1000, 1000, 0, 100, shininess),
        fixSlider("Shine strength", -1000, 1000, 0, 500, 0),
        fixSlider("Self illumination", -1000, 1000, 0, 100, selfIllumination),
        fixSlider("Transparancy", 0, 100, 0, 100, 0),
        checkbox("Glass", false),
        fixSlider("Refraction", -1000, 1000, -100, 100, -50),
        fixSlider("Optical coefficient", -1000, 1000, -100, 100, 15),
        fixSlider("Aberration", 0, 1000, 0, 100, 20),
        layer("Texture"),
        fixSlider("Texture percent", -1000, 1000, -100, 100, 100),
        layer("Texture bump"),
        fixSlider("Bump percent", -1000, 1000, -100, 100, 10),
        layer("Texture opacity"),
        fixSlider("Opacity percent", -1000, 1000, -100, 100, 100),
        layer("Texture reflection"),
        fixSlider("Reflection percent", 0, 1000, 0, 100, 30),
        groupEnd(),
        groupStart("Light"),
        fixSlider("Multiply", -1000, 1000, 0, 150, 100),
        color("Light color", 0, 255, 255, 255),
        angle("Rotate UV", 0),
        fixSlider("Rotate WV", -10000, 10000, 0, 180, 45),
        groupEnd(),
    }};
}

template <size_t A, size_t B>
constexpr std::array<ParamRow, A + B> joined(const std::array<ParamRow, A> &a,
                                             const std::array<ParamRow, B> &b) {
    std::array<ParamRow, A + B> out{};
    for (size_t i = 0; i < A; ++i) out[i] = a[i];
    for (size_t i = 0; i < B; ++i) out[A + i] = b[i];
    return out;
}

// Indices 1 to 47 of the theatre set, or of the tableau set with its own names and defaults.
constexpr std::array<ParamRow, 47> theatreLayout(bool tableau) {
    return joined(
        std::array<ParamRow, 21>{{
            customControl("Information", 385, 125),
            popup("Rendering mode", 7, kRenderingModes, 5),
            popup(tableau ? "Blind rrequency" : "Blind frequency", 3, kBlindFrequencies, 1),
            slider("Mesh size X", 2, 1000, 20, 150, 40),
            slider("Mesh size Y", 2, 1000, 20, 150, 40),
            fixSlider(tableau ? "Motion speed" : "Motion speed ", -1000, 1000, -10, 10,
                      tableau ? 0 : 2.5),
            fixSlider("Folding speed", -1000, 1000, -10, 10, 2.5),
            fixSlider("Weight", -1000, 1000, 0, 100, 10),
            fixSlider("Gravity force", -1000, 1000, 0, 20, 9.8),
            fixSlider("Wind force", -1000, 1000, 0, 200, 0),
            angle("Wind direction XY", 90),
            fixSlider("Wind direction XZ", -1000, 1000, -180, 180, 0.1),
            fixSlider("Accelerator", -1000, 1000, 50, 150, 100),
            point("Position", 50, 50),
            fixSlider("Scale X", 0.001, 1000, 10, 150, 100),
            fixSlider("Scale Y", 0.001, 1000, 10, 150, 100),
            angle("Rotation X", 0),
            angle("Rotation Y", 0),
            angle("Rotation Z", 0),
            checkbox("Check self intersection", tableau),
            checkbox("Time dependent preview", false),
        }},
        materialAndLight(tableau ? 20 : 15, 25));
}

// Indices 1 to 45 of the drape set.
constexpr std::array<ParamRow, 45> drapeLayout() {
    return joined(
        std::array<ParamRow, 19>{{
            customControl("Information", 385, 125),
            popup("Rendering mode", 7, kRenderingModes, 5),
            popup("Drape fixation", 16, kDrapeFixations, 12),
            slider("Mesh size X", 2, 1000, 20, 150, 40),
            slider("Mesh size Y", 2, 1000, 20, 150, 40),
            fixSlider("Weight", -1000, 1000, 0, 10, 2.15),
            fixSlider("Gravity force", -1000, 1000, 0, 20, 9.8),
            fixSlider("Wind force", -1000, 1000, 0, 200, 100),
            angle("Wind direction XY", 90),
            fixSlider("Wind direction XZ", -1000, 1000, -180, 180, 0.1),
            fixSlider("Acceleration", -1000, 1000, 50, 150, 100),
            point("Position", 50, 50),
            fixSlider("Scale X", 0.001, 1000, 10, 150, 100),
            fixSlider("Scale Y", 0.001, 1000, 10, 150, 100),
            angle("Rotation X", 0),
            angle("Rotation Y", 0),
            angle("Rotation Z", 0),
            checkbox("Check self intersection", true),
            checkbox("Time dependent preview", false),
        }},
        materialAndLight(15, 30));
}

// params[] indices of the theatre and tableau sets, and of the drape set.
constexpr ParamIndices kTheatreIndices = {
    1, 2, 3, -1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 43, 44, 45, 46};
constexpr ParamIndices kDrapeIndices = {
    1, 2, -1, 3, 4, 5, -1, -1, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 41, 42, 43, 44};
