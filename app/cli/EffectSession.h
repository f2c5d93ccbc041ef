// One plug-in module, loaded from beside the program and set up as a host does before any
// sequence: PF_Cmd_GLOBAL_SETUP, then PF_Cmd_PARAMS_SETUP. Global setdown follows on destruction.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "app/host/EffectHost.h"
#include "app/host/ShippedPlugins.h"

namespace velumo::cli {

// The variant by name, any case; a usage error naming the three otherwise.
PluginKind variantByName(const std::string &name);

class EffectSession {
  public:
    // Throws a host error when the module cannot be loaded or refuses a setup command.
    EffectSession(PluginKind kind, const HostSettings &settings);
    EffectSession(const EffectSession &) = delete;
    EffectSession &operator=(const EffectSession &) = delete;
    ~EffectSession();

    EffectHost &host() { return *host_; }
    std::string variantName() const;
    // params[] definitions: index 0 the input layer.
    std::span<const PF_ParamDef> definitions() const { return host_->definitions(); }

  private:
    PluginKind kind_;
    std::unique_ptr<EffectHost> host_;
};

// A plug-in's failure as a host error: "the plug-in returned error 4 (out of memory) for ...".
[[noreturn]] void failHost(PF_Err error, const std::string &what);

}  // namespace velumo::cli
