// Hosts for the tests: one around a shipped plug-in, one around the probe module.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "app/host/EffectHost.h"
#include "app/host/ShippedPlugins.h"
#include "tests/host/fixtures/ProbeScript.h"

namespace velumo {
// Test names and messages show the variant, not its bytes.
inline void PrintTo(PluginKind kind, std::ostream *os) {
    *os << pluginKindName(kind);
}
}  // namespace velumo

namespace velumo::test {

inline std::unique_ptr<EffectHost> startHost(PluginKind kind, HostSettings settings = {}) {
    return std::make_unique<EffectHost>(loadPluginOrThrow(shippedPluginPath(kind)), settings);
}

// A module file the tests build beside themselves ("velumo_probe" -> velumo_probe.so / .dll).
inline std::filesystem::path fixtureModulePath(const std::string &name) {
#if defined(_WIN32)
    return programFolder() / (name + ".dll");
#else
    return programFolder() / (name + ".so");
#endif
}

// The probe module under a host; whatever the script does runs inside `main`.
class ProbeHost {
  public:
    using Script = std::function<PF_Err(PF_Cmd, PF_InData *, PF_OutData *, PF_ParamDef **,
                                        PF_LayerDef *, void *)>;

    explicit ProbeHost(HostSettings settings = {})
        : host(loadPluginOrThrow(fixtureModulePath("velumo_probe")), settings) {
        setScript_ = reinterpret_cast<ProbeSetScript>(host.module().symbol("probeSetScript"));
        if (setScript_ == nullptr) throw std::runtime_error("the probe exports no probeSetScript");
        script_.run = &ProbeHost::run;
        script_.context = this;
        setScript_(&script_);
    }
    ~ProbeHost() { setScript_(nullptr); }
    ProbeHost(const ProbeHost &) = delete;
    ProbeHost &operator=(const ProbeHost &) = delete;

    // Runs `script` as the plug-in's answer to one command sent through the host.
    PF_Err sendWith(PF_Cmd cmd, Script script, A_long frame = 0, PF_LayerDef *output = nullptr,
                    void *extra = nullptr, PF_LayerDef *input = nullptr) {
        current_ = std::move(script);
        const PF_Err err = host.send(cmd, frame, output, extra, input);
        current_ = nullptr;
        return err;
    }

    EffectHost host;

  private:
    static PF_Err PF_CALL run(void *context, PF_Cmd cmd, PF_InData *in, PF_OutData *out,
                              PF_ParamDef *params[], PF_LayerDef *output, void *extra) {
        auto *self = static_cast<ProbeHost *>(context);
        return self->current_ ? self->current_(cmd, in, out, params, output, extra) : PF_Err_NONE;
    }

    ProbeSetScript setScript_ = nullptr;
    ProbeScript script_{};
    Script current_;
};

}  // namespace velumo::test
