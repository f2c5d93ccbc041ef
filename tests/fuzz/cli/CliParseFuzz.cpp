// The text a person or a preset file hands velumo: --set, --key, presets and JSON. Every input
// must end in a value or a CliError, never in a crash, a hang or a value outside its control's
// range; and JSON must read back what it writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/cli/CliError.h"
#include "app/cli/ControlSettings.h"
#include "app/cli/JsonText.h"
#include "app/cli/Preset.h"
#include "tests/app/support/ControlFixture.h"

using namespace velumo::cli;

namespace {

void checkRanges(const ControlSettings &settings, const std::vector<PF_ParamDef> &defs) {
    auto check = [&](int index, const velumo::ParamValue &value) {
        const PF_ParamDef &def = defs[static_cast<size_t>(index)];
        if (def.param_type == PF_Param_SLIDER &&
            (value.scalar < def.u.sd.valid_min || value.scalar > def.u.sd.valid_max))
            std::abort();
        if (def.param_type == PF_Param_FIX_SLIDER &&
            (value.scalar < def.u.fd.valid_min || value.scalar > def.u.fd.valid_max))
            std::abort();
        if (def.param_type == PF_Param_POPUP &&
            (value.scalar < 1 || value.scalar > def.u.pd.num_choices))
            std::abort();
    };
    for (const auto &[index, value] : settings.values) check(index, value);
    for (const auto &[index, keys] : settings.keys)
        for (const auto &key : keys) check(index, key.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static const std::vector<PF_ParamDef> defs = velumo::test::controlSet();
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const LayerSize layer{1920, 1080};
    ControlSettings settings;
    try {
        switch (data[0] % 4) {
            case 0:
                applySetOption(settings, defs, "fuzz", parseSetOption(text), layer);
                break;
            case 1:
                applyKeyOption(settings, defs, "fuzz", parseKeyOption(text), layer);
                break;
            case 2: {
                loadPresetText(text, "fuzz.json", settings, defs, "fuzz", layer);
                // What was loaded saves and loads back to the same settings.
                ControlSettings again;
                loadPresetText(presetText(settings, defs, "fuzz", layer), "again.json", again, defs,
                               "fuzz", layer);
                if (presetText(again, defs, "fuzz", layer) !=
                    presetText(settings, defs, "fuzz", layer))
                    std::abort();
                break;
            }
            default: {
                auto parsed = parseJson(text);
                if (auto *value = std::get_if<Json>(&parsed)) {
                    const std::string written = writeJson(*value);
                    auto again = parseJson(written);
                    if (!std::holds_alternative<Json>(again) ||
                        writeJson(std::get<Json>(again)) != written)
                        std::abort();
                }
                return 0;
            }
        }
    } catch (const CliError &) {
        return 0;
    }
    checkRanges(settings, defs);
    return 0;
}
