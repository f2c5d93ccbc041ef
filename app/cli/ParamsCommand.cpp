/*
 * Prints the controls of one plug-in variant as a text table, as JSON or as a frei0r parameter
 * list. The command checks its words first, then opens a session and hands its parameter
 * definitions to one of three formatters. The text and JSON listings share the helpers for ranges
 * and defaults, so both report the same values. The result is built as one string before any of it
 * goes to standard output.
 */
#include "app/cli/ParamsCommand.h"

#include <cstdio>

#include "app/cli/OptionTable.h"
#include "app/cli/CliError.h"
#include "app/cli/ControlNotes.h"
#include "app/cli/ControlValue.h"
#include "app/cli/Controls.h"
#include "app/cli/EffectSession.h"
#include "app/cli/Text.h"
#include "frei0r/Frei0rParams.h"

namespace velumo::cli {

namespace {

// The option table is printed straight after this text. A new option therefore gets its
// explanation from its row, but the usage line here has to be edited by hand.
constexpr const char *kHelp = R"(usage: velumo params VARIANT [--json | --frei0r]

Lists the controls of a variant (theatre, tableau or drape) as the plug-in declares them at
parameter setup: index in params[], name exactly as declared, type, unit (pixels, degrees,
percent or none), whether it can be keyframed (keys), valid and slider ranges and default, in
the units the control shows (degrees for angles, #RRGGBB for colours, the choice number for
popups, X%,Y% of the layer for points); below each, a one-line explanation and the corrected
spellings taken for its name ("Blind frequency", "Transparency", "Acceleration"/"Accelerator",
"tied" for "tired" in fixation names).

)";

// With both flags false the command prints the text table.
struct ParamsOptions {
    bool json = false;
    bool frei0r = false;
};

// The empty value column makes both rows switches, so parseOptionTable rejects "--json=yes". Each
// handler sets its own flag without looking at the other; the conflict is checked after parsing.
const OptionRow<ParamsOptions> kOptions[] = {
    {"--json", "",
     "a JSON array of objects with the keys index, name, type, valid_min,\n"
     "valid_max, slider_min, slider_max, default, flags, precision and, for\n"
     "popups, choices",
     [](ParamsOptions &o, const std::string &) { o.json = true; }},
    {"--frei0r", "",
     "the parameters of the variant's frei0r filter (velumo_theatre, ...):\n"
     "index, name, type, how the value maps onto the control and its\n"
     "default, then every default as FFmpeg's filter_params",
     [](ParamsOptions &o, const std::string &) { o.frei0r = true; }},
};

// A field left as Json() means the control has no such range. It goes into the JSON listing as it
// is, and rangeText turns it into an empty column.
struct Ranges {
    Json validMin, validMax, sliderMin, sliderMax;
};

// Fills minimum and maximum in pairs, which rangeText relies on. Popups get a valid range from 1
// to the number of choices but no slider range; types without a case get neither.
Ranges rangesOf(const PF_ParamDef &def) {
    // Goes through fixedText and back, so the JSON number agrees with the decimal text used
    // elsewhere. Text that does not parse counts as 0.
    auto fixedNumber = [](PF_Fixed v) { return Json(parseNumber(fixedText(v)).value_or(0)); };
    switch (def.param_type) {
        case PF_Param_SLIDER:
            return {def.u.sd.valid_min, def.u.sd.valid_max, def.u.sd.slider_min,
                    def.u.sd.slider_max};
        case PF_Param_FIX_SLIDER:
            return {fixedNumber(def.u.fd.valid_min), fixedNumber(def.u.fd.valid_max),
                    fixedNumber(def.u.fd.slider_min), fixedNumber(def.u.fd.slider_max)};
        case PF_Param_POPUP:
            return {1, static_cast<int>(def.u.pd.num_choices), Json(), Json()};
        default:
            return {};
    }
}

// Copies the default in the raw form the definition stores, without converting fixed-point values;
// whoever reads the result needs the definition too. Points have no case here because both callers
// deal with them beforehand.
ParamValue defaultOf(const PF_ParamDef &def) {
    ParamValue value;
    switch (def.param_type) {
        case PF_Param_SLIDER:
            value.scalar = def.u.sd.dephault;
            break;
        case PF_Param_FIX_SLIDER:
            value.scalar = def.u.fd.dephault;
            break;
        case PF_Param_ANGLE:
            value.scalar = def.u.ad.dephault;
            break;
        case PF_Param_CHECKBOX:
            value.scalar = def.u.bd.dephault;
            break;
        case PF_Param_POPUP:
            value.scalar = def.u.pd.dephault;
            break;
        case PF_Param_COLOR:
            value.color = def.u.cd.dephault;
            break;
        default:
            break;
    }
    return value;
}

// A point's defaults are percentages already; the other types go through the shown units.
Json defaultJson(const PF_ParamDef &def) {
    if (def.param_type == PF_Param_POINT)
        return Json::array({parseNumber(fixedText(def.u.td.x_dephault)).value_or(0),
                            parseNumber(fixedText(def.u.td.y_dephault)).value_or(0)});
    return controlValueJson(def, defaultOf(def), LayerSize{});
}

// Types that carry no value give an empty text, which leaves the column blank.
std::string defaultText(const PF_ParamDef &def) {
    switch (def.param_type) {
        case PF_Param_POINT:
            return fixedText(def.u.td.x_dephault) + "%," + fixedText(def.u.td.y_dephault) + "%";
        case PF_Param_POPUP: {
            auto choices = popupChoices(def);
            const ParamValue value = defaultOf(def);
            std::string text = std::to_string(value.scalar);
            // Choice numbers start at 1 and the vector at 0, so default 2 shows the name at index
            // 1. A default outside the list is printed as a bare number instead of reading past
            // the vector.
            if (value.scalar >= 1 && static_cast<size_t>(value.scalar) <= choices.size())
                text += " (" + choices[static_cast<size_t>(value.scalar) - 1] + ")";
            return text;
        }
        case PF_Param_ANGLE:
            return fixedText(def.u.ad.dephault) + " deg";
        case PF_Param_NO_DATA:
            // The plug-in's own panel: no value, only the area it draws in.
            if (def.ui_flags & PF_PUI_CONTROL)
                return "(drawn by the plug-in, " + std::to_string(def.ui_width) + " x " +
                       std::to_string(def.ui_height) + ")";
            return "";
        default:
            return carriesValue(def.param_type) ? controlValueText(def, defaultOf(def), LayerSize{})
                                                : "";
    }
}

// Only the minimum is tested, since both ends are set or missing together. Whole and fractional
// limits both pass through toFixed, so they are written in the same style.
std::string rangeText(const Json &min, const Json &max) {
    if (!min.is_number()) return "";
    return fixedText(toFixed(min.get<double>())) + " to " + fixedText(toFixed(max.get<double>()));
}

}  // namespace

Json controlListJson(std::span<const PF_ParamDef> defs) {
    Json list = Json::array();
    // Starting at 1 skips the input layer while "index" stays the position in the definitions. An
    // empty span gives an empty array.
    for (size_t i = 1; i < defs.size(); ++i) {
        const PF_ParamDef &def = defs[i];
        Ranges ranges = rangesOf(def);
        // These keys are present for every type, so a reader need not test for them. What does not
        // apply is Json(), such as the precision of anything but a fixed slider or the default of
        // a type that carries no value.
        Json object{
            {"index", static_cast<int>(i)},
            {"name", std::string(def.name)},
            {"type", paramTypeName(def.param_type)},
            {"valid_min", ranges.validMin},
            {"valid_max", ranges.validMax},
            {"slider_min", ranges.sliderMin},
            {"slider_max", ranges.sliderMax},
            {"default", carriesValue(def.param_type) ? defaultJson(def) : Json()},
            {"flags", static_cast<int>(def.flags)},
            {"unit", std::string(controlNote(def.name).unit)},
            {"keyframable",
             carriesValue(def.param_type) && !(def.flags & PF_ParamFlag_CANNOT_TIME_VARY)},
            {"explanation", std::string(controlNote(def.name).explanation)},
            {"precision", def.param_type == PF_Param_FIX_SLIDER
                              ? Json(static_cast<int>(def.u.fd.precision))
                              : Json()}};
        // Unlike "choices", which only popups have, "aliases" is added to each object, as an empty
        // array when there are none.
        Json aliases = Json::array();
        for (std::string_view alias : aliasesOf(def.name)) aliases.push_back(std::string(alias));
        object["aliases"] = std::move(aliases);
        if (def.param_type == PF_Param_POPUP) {
            Json choices = Json::array();
            for (const auto &choice : popupChoices(def)) choices.push_back(choice);
            object["choices"] = std::move(choices);
        }
        list.push_back(std::move(object));
    }
    return list;
}

std::string controlListText(std::span<const PF_ParamDef> defs, const std::string &variant) {
    // The count includes the input layer, so 12 definitions are announced as 12 parameters and
    // followed by 11 entries.
    std::string out = variant + ": " + std::to_string(defs.size()) +
                      " parameters, index 0 the input layer (--json lists every field)\n";
    char line[256];
    // The column widths must match those of the row format below, or the headings no longer stand
    // over their columns.
    std::snprintf(line, sizeof line, "%5s  %-26s %-16s %-8s %-4s %-18s %-14s %s\n", "index", "name",
                  "type", "unit", "keys", "valid range", "slider range", "default");
    out += line;
    for (size_t i = 1; i < defs.size(); ++i) {
        const PF_ParamDef &def = defs[i];
        Ranges ranges = rangesOf(def);
        std::string name =
            def.param_type == PF_Param_GROUP_END ? "(end of group)" : quotedName(def.name);
        std::string type = paramTypeName(def.param_type);
        // Cuts by length without comparing, so paramTypeName has to return names with this prefix:
        // "PF_Param_POPUP" is shown as "POPUP".
        type = type.substr(std::string("PF_Param_").size());
        const bool value = carriesValue(def.param_type);
        const bool keyframable = value && !(def.flags & PF_ParamFlag_CANNOT_TIME_VARY);
        const ControlNote note = controlNote(def.name);
        std::string shown = defaultText(def);
        // Colours as a person picks them; the alpha byte the host keeps is no part of the choice.
        if (def.param_type == PF_Param_COLOR && shown.size() == 9) shown.resize(7);
        std::string extra;
        if (def.param_type == PF_Param_POPUP) {
            // The opening is three characters long, so a greater size means a choice is already in
            // and a bar is due: A and B give "  [A|B]".
            extra = "  [";
            for (const auto &choice : popupChoices(def))
                extra += (extra.size() > 3 ? "|" : "") + choice;
            extra += "]";
        }
        // snprintf cuts the row to the buffer. The choices, which can be long, and the newline are
        // therefore appended outside it. The temporary strings behind the c_str() calls live until
        // the whole call ends.
        std::snprintf(line, sizeof line, "%5zu  %-26s %-16s %-8s %-4s %-18s %-14s %s", i,
                      name.c_str(), type.c_str(), value ? std::string(note.unit).c_str() : "",
                      value ? (keyframable ? "yes" : "no") : "",
                      rangeText(ranges.validMin, ranges.validMax).c_str(),
                      rangeText(ranges.sliderMin, ranges.sliderMax).c_str(), shown.c_str());
        out += line + extra + "\n";
        std::string about(note.explanation);
        for (std::string_view alias : aliasesOf(def.name))
            about += (about.empty() ? "" : "; ") + std::string("also \"") + std::string(alias) + "\"";
        // One mention is enough however many choices end this way, hence the break. The comparison
        // ignores case.
        if (def.param_type == PF_Param_POPUP)
            for (const auto &choice : popupChoices(def))
                if (lowercase(choice).ends_with(" tired")) {
                    about += "; \"tied\" is taken for \"tired\"";
                    break;
                }
        // Seven blanks match the five-digit index and its two-blank gap, so the explanation starts
        // under the name.
        if (!about.empty()) out += "       " + about + "\n";
    }
    return out;
}

int paramsCommand(std::span<const std::string> words) {
    // Help is answered before the variant is required, so it works with no variant given and opens
    // no session.
    if (wantsHelp(words)) {
        std::fputs(kHelp, stdout);
        std::fputs(optionHelp(std::span(kOptions)).c_str(), stdout);
        return 0;
    }
    Arguments args(words);
    // The variant must come before the options: "params --json theatre" fails here, as a leading
    // dash is never taken for a variant.
    if (args.done() || args.peek().starts_with("-"))
        failUsage("velumo params needs a variant: theatre, tableau or drape");
    const PluginKind kind = variantByName(args.next());
    ParamsOptions options;
    parseOptionTable(args, std::span(kOptions), options, "params");
    // Can only be tested once all words are read, since the two switches may come in either order.
    if (options.json && options.frei0r)
        failUsage("velumo params takes --json or --frei0r, not both");
    // Created only after the command line is accepted, so a usage error never gets as far as
    // opening the plug-in.
    EffectSession session(kind, HostSettings{});
    std::string text;
    if (options.json)
        text = writeJson(controlListJson(session.definitions()));
    else if (options.frei0r)
        text = frei0r::frei0rListText(frei0r::frei0rParams(session.definitions()),
                                      session.variantName(), "velumo_" + session.variantName());
    else
        text = controlListText(session.definitions(), session.variantName());
    std::fputs(text.c_str(), stdout);
    // Output may still sit in the stdio buffer, where a full disk goes unnoticed. Flushing forces
    // the write, and ferror also catches a failure that fputs met earlier.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        failOutput("cannot write to standard output");
    return 0;
}

}  // namespace velumo::cli
