/*
 * Loads the module of one plug-in variant and sends its two setup commands in the constructor, so
 * a session that exists is ready for use; the destructor sends global setdown. A load failure or a
 * refused setup command becomes a CliError with the host exit status, while a name that fits no
 * variant is a usage error.
 */
#include "app/cli/EffectSession.h"

#include <stdexcept>

#include "app/cli/CliError.h"
#include "app/cli/LoadedRasteriser.h"
#include "app/cli/Text.h"

namespace velumo::cli {

PluginKind variantByName(const std::string &name) {
    // Surrounding blanks are dropped before the lookup, so " drape " is still found.
    if (auto kind = pluginKindFromName(std::string(trim(name)))) return *kind;
    std::vector<std::string> names;
    for (PluginKind kind : kAllPluginKinds) names.emplace_back(pluginKindName(kind));
    std::string message = "unknown variant " + quotedName(name);
    if (auto nearest = nearestName(name, names)) message += "; did you mean " + *nearest + "?";
    failUsage(message + " (the variants are theatre, tableau and drape)");
}

void failHost(PF_Err error, const std::string &what) {
    std::string meaning;
    switch (error) {
        case PF_Err_OUT_OF_MEMORY:
            meaning = " (out of memory)";
            break;
        case PF_Err_INTERNAL_STRUCT_DAMAGED:
            meaning = " (internal structure damaged)";
            break;
        case PF_Err_INVALID_INDEX:
            meaning = " (invalid index)";
            break;
        case PF_Err_BAD_CALLBACK_PARAM:
            meaning = " (bad callback parameter)";
            break;
        // Other codes leave the meaning empty, so the message carries the bare number.
        default:
            break;
    }
    throw CliError(ExitStatus::Host, "the plug-in returned error " + std::to_string(error) +
                                         meaning + " for " + what);
}

EffectSession::EffectSession(PluginKind kind, const HostSettings &settings) : kind_(kind) {
    // Only loading and host creation are translated here; the setup commands below report through
    // failHost, which names the step.
    try {
        host_ = std::make_unique<EffectHost>(loadPluginOrThrow(shippedPluginPath(kind)), settings);
    } catch (const std::runtime_error &error) {
        throw CliError(ExitStatus::Host, error.what());
    }
    pinLoadedRasteriser();
    if (PF_Err error = host_->globalSetup()) failHost(error, "global setup");
    if (PF_Err error = host_->paramsSetup()) failHost(error, "parameter setup");
}

EffectSession::~EffectSession() {
    if (host_) host_->globalSetdown();
}

std::string EffectSession::variantName() const {
    return std::string(pluginKindName(kind_));
}

}  // namespace velumo::cli
