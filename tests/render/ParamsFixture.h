// A params[] array holding a control set's defaults, as a host delivers them for a W x H layer.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "hostapi/pf_params.h"
#include "variants/ParamSets.h"

struct ParamsFixture {
    std::vector<PF_ParamDef> defs;
    std::vector<PF_ParamDef *> pointers;

    template <size_t N>
    ParamsFixture(const std::array<ParamRow, N> &rows, int width, int height) : defs(N + 1) {
        defs[0].param_type = PF_Param_LAYER;
        for (size_t i = 0; i < N; ++i) {
            const ParamRow &row = rows[i];
            PF_ParamDef &d = defs[i + 1];
            d.param_type = row.type;
            switch (row.type) {
                case PF_Param_SLIDER:
                    d.u.sd.value = row.dephault;
                    break;
                case PF_Param_FIX_SLIDER:
                    d.u.fd.value = row.dephault;
                    break;
                case PF_Param_ANGLE:
                    d.u.ad.value = row.dephault;
                    break;
                case PF_Param_CHECKBOX:
                    d.u.bd.value = row.dephault;
                    break;
                case PF_Param_POPUP:
                    d.u.pd.value = row.dephault;
                    break;
                case PF_Param_COLOR:
                    d.u.cd.value = row.color;
                    break;
                case PF_Param_POINT:  // percent of the layer, in layer pixels
                    d.u.td.x_value = static_cast<PF_Fixed>(row.dephault / 100.0 * width);
                    d.u.td.y_value = static_cast<PF_Fixed>(row.dephaultY / 100.0 * height);
                    break;
                default:
                    break;
            }
        }
        for (PF_ParamDef &d : defs) pointers.push_back(&d);
    }
    PF_ParamDef **data() { return pointers.data(); }
    PF_ParamDef &operator[](int i) { return defs[static_cast<size_t>(i)]; }
};
