// `velumo presets`: the built-in presets, by name, with their variant and what they look like.
#include <cstdio>

#include "app/cli/Arguments.h"
#include "app/cli/BuiltinPresets.h"
#include "app/cli/CliError.h"
#include "app/cli/Commands.h"

namespace velumo::cli {

int presetsCommand(std::span<const std::string> words) {
    if (wantsHelp(words)) {
        std::fputs("usage: velumo presets\n\nLists the built-in presets; `velumo render VARIANT "
                   "--preset NAME` uses one,\n`--save-preset FILE.json` writes it out to edit.\n",
                   stdout);
        return 0;
    }
    if (!words.empty()) failUsage("velumo presets takes no arguments (velumo presets --help)");
    // The widths are minimums: a name longer than 18 characters shifts its row instead of being
    // cut. Name and variant are copied into strings because %s needs a terminator; the copies last
    // until printf returns. The description goes by its length and needs none.
    for (const BuiltinPreset &preset : builtinPresets())
        std::printf("%-18s %-8s %.*s\n", std::string(preset.name).c_str(),
                    std::string(preset.variant).c_str(), static_cast<int>(preset.description.size()),
                    preset.description.data());
    return 0;
}

}  // namespace velumo::cli
