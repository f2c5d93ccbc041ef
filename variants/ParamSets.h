// The three control sets, each one layout from which both the declarations and the params[]
// indices of the render driver come. The theatre and tableau sets share one layout; the drape
// set replaces the tie-point controls with the fixation choice.
//
// Spellings kept on purpose, since hosts, saved projects, presets and scripts know the plug-ins
// by them: the declared control names "Blind rrequency" (tableau), "Motion speed " with its
// trailing blank (theatre), "Transparancy" (every set) and "Acceleration" (drape, where the
// others say "Accelerator"); the fixation choices "Left tired" to "All tired"; the About box's
// "Affter Effects"; and the rasteriser's exports __SetDubleSide and __SetUseMultyRefract. They
// stay in these declarations, the dialog resource and the calls across the rasteriser's
// interface; the code behind them uses the plain words (ParamIndices::transparency,
// vexel3d::setDoubleSided, ...).
#pragma once

#include <array>

#include "host/ParamTable.h"
#include "variants/Variant.h"

inline constexpr const char *kRenderingModes = "Rough|Line|Wire|Flat|Phong|Patches|Bezier";
inline constexpr const char *kBlindFrequencies = "Rare|Medium|Frequently";
inline constexpr const char *kDrapeFixations =
    "Free|Left corners|Top corners|Right corners|Bottom corners|All corners|Left tired|Top tired|"
    "Right tired|Bottom tired|All tired|Left solid|Top solid|Right solid|Bottom solid|All solid";

// A row of a layout: the control's declaration, and the field of ParamIndices that receives its
// index (none for group markers).
struct ControlRow {
    int ParamIndices::*index;
    ParamRow row;
};

// The "Material" and "Light" groups, common to every set; `selfIllumination` is the one default
// that differs.
constexpr std::array<ControlRow, 26> materialAndLight(double shininess, double selfIllumination) {
    using P = ParamIndices;
    return {{
        {nullptr, groupStart("Material")},
        {&P::diffuse, color("Diffuse", 0, 128, 128, 128)},
        {&P::specular, color("Specular", 0, 255, 255, 255)},
        {&P::shininess, fixSlider("Shininess", -1000, 1000, 0, 100, shininess)},
        {&P::shineStrength, fixSlider("Shine strength", -1000, 1000, 0, 500, 0)},
        {&P::selfIllumination,
         fixSlider("Self illumination", -1000, 1000, 0, 100, selfIllumination)},
        {&P::transparency, fixSlider("Transparancy", 0, 100, 0, 100, 0)},
        {&P::glass, checkbox("Glass", false)},
        {&P::refraction, fixSlider("Refraction", -1000, 1000, -100, 100, -50)},
        {&P::opticalCoefficient, fixSlider("Optical coefficient", -1000, 1000, -100, 100, 15)},
        {&P::aberration, fixSlider("Aberration", 0, 1000, 0, 100, 20)},
        {&P::texture, layer("Texture")},
        {&P::texturePercent, fixSlider("Texture percent", -1000, 1000, -100, 100, 100)},
        {&P::textureBump, layer("Texture bump")},
        {&P::bumpPercent, fixSlider("Bump percent", -1000, 1000, -100, 100, 10)},
        {&P::textureOpacity, layer("Texture opacity")},
        {&P::opacityPercent, fixSlider("Opacity percent", -1000, 1000, -100, 100, 100)},
        {&P::textureReflection, layer("Texture reflection")},
        {&P::reflectionPercent, fixSlider("Reflection percent", 0, 1000, 0, 100, 30)},
        {nullptr, groupEnd()},
        {nullptr, groupStart("Light")},
        {&P::multiply, fixSlider("Multiply", -1000, 1000, 0, 150, 100)},
        {&P::lightColor, color("Light color", 0, 255, 255, 255)},
        {&P::rotateUV, angle("Rotate UV", 0)},
        {&P::rotateWV, fixSlider("Rotate WV", -10000, 10000, 0, 180, 45)},
        {nullptr, groupEnd()},
    }};
}

// Gravity, wind, placement and the two switches: alike in every set but for the wind's default,
// the accelerator's declared name and whether self intersection is checked from the start.
constexpr std::array<ControlRow, 13> forcesAndPlacement(double windForce,
                                                        const char *acceleratorName,
                                                        bool checkSelfIntersection) {
    using P = ParamIndices;
    return {{
        {&P::gravity, fixSlider("Gravity force", -1000, 1000, 0, 20, 9.8)},
        {&P::wind, fixSlider("Wind force", -1000, 1000, 0, 200, windForce)},
        {&P::windDirectionXY, angle("Wind direction XY", 90)},
        {&P::windDirectionXZ, fixSlider("Wind direction XZ", -1000, 1000, -180, 180, 0.1)},
        {&P::accelerator, fixSlider(acceleratorName, -1000, 1000, 50, 150, 100)},
        {&P::position, point("Position", 50, 50)},
        {&P::scaleX, fixSlider("Scale X", 0.001, 1000, 10, 150, 100)},
        {&P::scaleY, fixSlider("Scale Y", 0.001, 1000, 10, 150, 100)},
        {&P::rotationX, angle("Rotation X", 0)},
        {&P::rotationY, angle("Rotation Y", 0)},
        {&P::rotationZ, angle("Rotation Z", 0)},
        {&P::checkSelfIntersection, checkbox("Check self intersection", checkSelfIntersection)},
        {&P::timeDependentPreview, checkbox("Time dependent preview", false)},
    }};
}

template <size_t A, size_t B>
constexpr std::array<ControlRow, A + B> joined(const std::array<ControlRow, A> &a,
                                               const std::array<ControlRow, B> &b) {
    std::array<ControlRow, A + B> out{};
    for (size_t i = 0; i < A; ++i) out[i] = a[i];
    for (size_t i = 0; i < B; ++i) out[A + i] = b[i];
    return out;
}

// Indices 1 to 47 of the theatre set, or of the tableau set with its own names and defaults.
constexpr std::array<ControlRow, 47> theatreLayout(bool tableau) {
    using P = ParamIndices;
    const std::array<ControlRow, 8> motion{{
        {&P::information, customControl("Information", 385, 125)},
        {&P::renderingMode, popup("Rendering mode", 7, kRenderingModes, 5)},
        {&P::blindFrequency,
         popup(tableau ? "Blind rrequency" : "Blind frequency", 3, kBlindFrequencies, 1)},
        {&P::meshSizeX, slider("Mesh size X", 2, 1000, 20, 150, 40)},
        {&P::meshSizeY, slider("Mesh size Y", 2, 1000, 20, 150, 40)},
        {&P::motionSpeed, fixSlider(tableau ? "Motion speed" : "Motion speed ", -1000, 1000, -10,
                                    10, tableau ? 0 : 2.5)},
        {&P::foldingSpeed, fixSlider("Folding speed", -1000, 1000, -10, 10, 2.5)},
        {&P::weight, fixSlider("Weight", -1000, 1000, 0, 100, 10)},
    }};
    return joined(joined(motion, forcesAndPlacement(0, "Accelerator", tableau)),
                  materialAndLight(tableau ? 20 : 15, 25));
}

// Indices 1 to 45 of the drape set.
constexpr std::array<ControlRow, 45> drapeLayout() {
    using P = ParamIndices;
    const std::array<ControlRow, 6> fixation{{
        {&P::information, customControl("Information", 385, 125)},
        {&P::renderingMode, popup("Rendering mode", 7, kRenderingModes, 5)},
        {&P::drapeFixation, popup("Drape fixation", 16, kDrapeFixations, 12)},
        {&P::meshSizeX, slider("Mesh size X", 2, 1000, 20, 150, 40)},
        {&P::meshSizeY, slider("Mesh size Y", 2, 1000, 20, 150, 40)},
        {&P::weight, fixSlider("Weight", -1000, 1000, 0, 10, 2.15)},
    }};
    return joined(joined(fixation, forcesAndPlacement(100, "Acceleration", true)),
                  materialAndLight(15, 30));
}

// The declarations of a layout, as paramsSetup reads them.
template <size_t N>
constexpr std::array<ParamRow, N> rowsOf(const std::array<ControlRow, N> &layout) {
    std::array<ParamRow, N> rows{};
    for (size_t i = 0; i < N; ++i) rows[i] = layout[i].row;
    return rows;
}

// Reached only when a layout names one field twice, which stops the constant evaluation there.
void aControlIndexIsGivenTwice();

// params[] indices of a layout: row i is params[i + 1], after the input layer.
template <size_t N>
constexpr ParamIndices indicesOf(const std::array<ControlRow, N> &layout) {
    ParamIndices indices;
    for (size_t i = 0; i < N; ++i) {
        if (!layout[i].index) continue;
        if (indices.*layout[i].index != -1) aControlIndexIsGivenTwice();
        indices.*layout[i].index = static_cast<int>(i) + 1;
    }
    return indices;
}

constexpr ParamIndices kTheatreIndices = indicesOf(theatreLayout(false));
constexpr ParamIndices kDrapeIndices = indicesOf(drapeLayout());
// The render driver's tests use one set of indices for the theatre and the tableau.
static_assert(indicesOf(theatreLayout(true)) == kTheatreIndices);
