// A small control set shaped like the plug-ins': one control of every kind a person can set,
// plus the kinds that take no value.
#pragma once

#include <cstring>
#include <vector>

#include "hostapi/pf_params.h"

namespace velumo::test {

inline PF_ParamDef named(PF_ParamType type, const char *name, A_long flags = 0) {
    PF_ParamDef def{};
    def.param_type = type;
    std::strncpy(def.name, name, sizeof def.name - 1);
    def.flags = flags;
    return def;
}

// Index: 1 slider, 2 fixed slider (trailing blank), 3 fixed slider with a tiny minimum, 4 angle,
// 5 check box (cannot vary), 6 colour, 7 point, 8 popup, 9 layer, 10 group end.
inline std::vector<PF_ParamDef> controlSet() {
    std::vector<PF_ParamDef> defs{named(PF_Param_LAYER, "")};
    auto slider = named(PF_Param_SLIDER, "Mesh size X");
    slider.u.sd = {40, "", "", 2, 1000, 20, 150, 40};
    defs.push_back(slider);
    auto speed = named(PF_Param_FIX_SLIDER, "Motion speed ");
    speed.u.fd.valid_min = -1000 << 16;
    speed.u.fd.valid_max = 1000 << 16;
    speed.u.fd.value = speed.u.fd.dephault = 0x28000;
    defs.push_back(speed);
    auto scale = named(PF_Param_FIX_SLIDER, "Scale X");
    scale.u.fd.valid_min = 0x42;
    scale.u.fd.valid_max = 1000 << 16;
    scale.u.fd.value = 100 << 16;
    defs.push_back(scale);
    auto angle = named(PF_Param_ANGLE, "Rotation Z");
    defs.push_back(angle);
    auto check = named(PF_Param_CHECKBOX, "Glass", PF_ParamFlag_CANNOT_TIME_VARY);
    defs.push_back(check);
    auto color = named(PF_Param_COLOR, "Diffuse");
    color.u.cd.value = color.u.cd.dephault = PF_Pixel{0, 128, 128, 128};
    defs.push_back(color);
    auto point = named(PF_Param_POINT, "Position");
    defs.push_back(point);
    auto popup = named(PF_Param_POPUP, "Rendering mode");
    popup.u.pd.num_choices = 7;
    popup.u.pd.value = popup.u.pd.dephault = 5;
    popup.u.pd.namesptr = "Rough|Line|Wire|Flat|Phong|Patches|Bezier";
    defs.push_back(popup);
    defs.push_back(named(PF_Param_LAYER, "Texture"));
    defs.push_back(named(PF_Param_GROUP_END, ""));
    return defs;
}

}  // namespace velumo::test
