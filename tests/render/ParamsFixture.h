// A params[] array holding a control set's defaults, as a host delivers them for a W x H layer.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "app/host/ParamTrack.h"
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
            // A row's default, stored as a host stores any value of its type.
            velumo::ParamValue value;
            value.scalar = row.dephault;
            value.color = row.color;
            if (row.type == PF_Param_POINT) {  // percent of the layer, in layer pixels
                value.x = static_cast<PF_Fixed>(row.dephault / 100.0 * width);
                value.y = static_cast<PF_Fixed>(row.dephaultY / 100.0 * height);
            }
            velumo::storeValue(d, value);
        }
        for (PF_ParamDef &d : defs) pointers.push_back(&d);
    }
    PF_ParamDef **data() { return pointers.data(); }
    PF_ParamDef &operator[](int i) { return defs[static_cast<size_t>(i)]; }
};
