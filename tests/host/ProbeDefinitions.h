// Definitions the probe module declares for the callback tests, and the arguments of a script.
#pragma once

#include <cstring>

#include "tests/host/TestHosts.h"

namespace velumo::test {

// The arguments of a script that needs only the records.
#define PROBE_ARGS \
    PF_Cmd, PF_InData *in, [[maybe_unused]] PF_OutData *out, PF_ParamDef **, PF_LayerDef *, void *

inline PF_ParamDef fixSlider(const char *name, PF_Fixed dephault) {
    PF_ParamDef def{};
    def.param_type = PF_Param_FIX_SLIDER;
    std::strcpy(def.name, name);
    def.u.fd.value = def.u.fd.dephault = dephault;
    def.u.fd.valid_min = -1000 << 16;
    def.u.fd.valid_max = 1000 << 16;
    def.u.fd.slider_max = 10 << 16;
    return def;
}

inline PF_ParamDef ofType(PF_ParamType type, const char *name) {
    PF_ParamDef def{};
    def.param_type = type;
    std::strcpy(def.name, name);
    return def;
}

// Declares: 1 fixed slider (2.5), 2 popup "A|B|C" (2), 3 point (50 %, 25 %), 4 layer,
// 5 check box (on).
inline PF_Err declareSmallSet(ProbeHost &probe) {
    return probe.sendWith(PF_Cmd_PARAMS_SETUP, [](PROBE_ARGS) -> PF_Err {
        PF_ParamDef defs[5] = {fixSlider("Speed", 0x28000), ofType(PF_Param_POPUP, "Mode"),
                               ofType(PF_Param_POINT, "Position"),
                               ofType(PF_Param_LAYER, "Texture"),
                               ofType(PF_Param_CHECKBOX, "Glass")};
        char names[] = "A|B|C";
        defs[1].u.pd = {2, 3, 2, names};
        defs[2].u.td.x_dephault = 50 << 16;
        defs[2].u.td.y_dephault = 25 << 16;
        defs[4].u.bd = {1, 1, ""};
        for (PF_ParamDef &def : defs) {
            if (PF_Err err = in->inter.add_param(in->effect_ref, -1, &def)) return err;
        }
        std::strcpy(names, "X|Y|Z");  // the host keeps its own copy of the choices
        out->num_params = 6;
        return PF_Err_NONE;
    });
}

}  // namespace velumo::test
