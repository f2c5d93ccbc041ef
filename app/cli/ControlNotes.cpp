/*
 * Answers questions about controls by scanning two constant tables from the top with sameName. One
 * table gives a unit and an explanation for a declared name; the other pairs the spellings people
 * type with the declared ones and is read in both directions. A separate text rule does the same
 * service for the choice names of a popup. The tables are constant, so the functions can be called
 * in any order, and the views they return point at string literals that last as long as the
 * program.
 */
#include "app/cli/ControlNotes.h"

#include "app/cli/Text.h"

namespace velumo::cli {

namespace {

// Two declared spellings of one control need two rows, as with "Accelerator" and "Acceleration",
// because controlNote does not go through the alias table.
struct Row {
    std::string_view name, unit, explanation;
};

// By declared name, as the three variants share them.
constexpr Row kNotes[] = {
    {"Information", "none", "the plug-in's own panel: version and maker"},
    {"Rendering mode", "none", "how the cloth is drawn: points, lines, wire, flat or smooth shading"},
    {"Blind rrequency", "none", "how many folds the curtain gathers into as it opens"},
    {"Blind frequency", "none", "how many folds the curtain gathers into as it opens"},
    {"Drape fixation", "none", "where the drape is held: corners, tied points or whole edges"},
    {"Mesh size X", "none", "cloth nodes across; more gives finer folds and slower frames"},
    {"Mesh size Y", "none", "cloth nodes down; more gives finer folds and slower frames"},
    {"Motion speed", "none", "how fast the top edge's tie points travel"},
    {"Folding speed", "none", "how fast the folds form as the tie points move"},
    {"Weight", "none", "the mass of each node: heavier cloth swings less"},
    {"Gravity force", "none", "the pull downwards"},
    {"Wind force", "none", "the push of the wind along the cloth's normal"},
    {"Wind direction XY", "degrees", "where the wind blows from, in the frame's plane"},
    {"Wind direction XZ", "degrees", "where the wind blows from, toward or away from the viewer"},
    {"Accelerator", "percent", "how much of each step's motion carries into the next"},
    {"Acceleration", "percent", "how much of each step's motion carries into the next"},
    {"Position", "pixels", "the cloth's centre in the frame"},
    {"Scale X", "percent", "the cloth's width"},
    {"Scale Y", "percent", "the cloth's height"},
    {"Rotation X", "degrees", "the cloth tipped toward or away from the viewer"},
    {"Rotation Y", "degrees", "the cloth turned about its vertical axis"},
    {"Rotation Z", "degrees", "the cloth turned in the frame's plane"},
    {"Check self intersection", "none", "keep the cloth from passing through itself (slower)"},
    {"Time dependent preview", "none", "simulate every frame before the one shown, in any order"},
    {"Material", "none", "the group of surface controls"},
    {"Diffuse", "none", "the cloth's own colour"},
    {"Specular", "none", "the colour of its highlights"},
    {"Shininess", "none", "how small and sharp the highlights are"},
    {"Shine strength", "percent", "how bright the highlights are"},
    {"Self illumination", "percent", "light of the cloth's own, seen even in shadow"},
    {"Transparancy", "percent", "how much of the frame shows through the cloth"},
    {"Glass", "none", "draw the cloth as glass that bends the frame behind it"},
    {"Refraction", "percent", "how far the glass bends the frame behind it"},
    {"Optical coefficient", "none", "the glass's refractive strength"},
    {"Aberration", "none", "how far the glass splits the colours apart"},
    {"Texture", "none", "the layer painted on the cloth"},
    {"Texture percent", "percent", "how strongly the texture shows"},
    {"Texture bump", "none", "the layer whose brightness raises the surface"},
    {"Bump percent", "percent", "how deep the bumps are"},
    {"Texture opacity", "none", "the layer whose brightness makes the cloth opaque"},
    {"Opacity percent", "percent", "how strongly the opacity layer acts"},
    {"Texture reflection", "none", "the layer the cloth reflects"},
    {"Reflection percent", "percent", "how strongly the cloth reflects it"},
    {"Light", "none", "the group of light controls"},
    {"Multiply", "percent", "the light's brightness"},
    {"Light color", "none", "the light's colour"},
    {"Rotate UV", "degrees", "where the light comes from, around the viewer's axis"},
    {"Rotate WV", "degrees", "how far the light leans from the viewer's direction"},
};

// The last two rows of the table mirror each other, so either word is accepted where the other is
// the declared one.
struct Alias {
    std::string_view alias, declared;
};

// The declared names keep their spellings; these are the ones a person types.
constexpr Alias kAliases[] = {
    {"Blind frequency", "Blind rrequency"},
    {"Transparency", "Transparancy"},
    {"Acceleration", "Accelerator"},
    {"Accelerator", "Acceleration"},
};

}  // namespace

ControlNote controlNote(std::string_view declaredName) {
    for (const Row &row : kNotes)
        if (sameName(row.name, declaredName)) return {row.unit, row.explanation};
    // An unlisted control is not an error. Its empty explanation tells it apart, since each row
    // above has a text.
    return {"none", ""};
}

// Matches the declared column and collects the other: "Transparancy" gives "Transparency", while
// "Gravity force", which has no row, gives an empty list.
std::vector<std::string_view> aliasesOf(std::string_view declaredName) {
    std::vector<std::string_view> found;
    for (const Alias &a : kAliases)
        if (sameName(a.declared, declaredName)) found.push_back(a.alias);
    return found;
}

// The result holds candidates from the table, not controls known to exist, and leaves out the name
// itself. A caller has to try the name as typed separately and check each candidate against its
// own definitions.
std::vector<std::string_view> declaredNamesFor(std::string_view name) {
    std::vector<std::string_view> found;
    for (const Alias &a : kAliases)
        if (sameName(a.alias, name)) found.push_back(a.declared);
    return found;
}

std::string declaredChoiceSpelling(std::string_view choice) {
    std::string text(trim(choice));
    // The search runs on this lowercase copy but the replacement is made in text at the same
    // offset, so lowercase must not shift any letter.
    const std::string key = lowercase(text);
    const size_t at = key.rfind("tied");
    // Only a whole last word counts. "Left tied" has 9 characters with "tied" at 5, so 5 + 4
    // reaches the end and a space stands at 4: it becomes "Left tired". "untied" and "tied left"
    // come back unchanged.
    if (at != std::string::npos && at + 4 == key.size() && (at == 0 || key[at - 1] == ' '))
        text.replace(at, 4, "tired");
    return text;
}

}  // namespace velumo::cli
