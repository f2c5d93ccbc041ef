// Declares the deliverable's controls in table order, then announces the custom control's events.
#include <string.h>

#include "host/Commands.h"
#include "variants/Variant.h"

namespace {
// in_data serves only the PF_STRCPY macro, which names it in its expansion, so the parameter must
// keep this exact name.
void fillDefinition(const ParamRow &row, A_long flags, PF_InData *in_data, PF_ParamDef &def) {
    // The caller passes the same def for every row, so without this a slider's ranges would still
    // lie in the union when the next row fills it. Fields not set below stay zero.
    memset(&def, 0, sizeof def);
    def.param_type = row.type;
    def.flags = flags;
    // The copy is given no length: a row's name may have at most 31 characters, since def.name
    // holds 32 bytes with the terminator.
    PF_STRCPY(def.name, row.name);
    switch (row.type) {
        case PF_Param_NO_DATA:
            def.ui_flags = PF_PUI_CONTROL;
            def.ui_width = row.uiWidth;
            def.ui_height = row.uiHeight;
            break;
        case PF_Param_POPUP:
            def.u.pd.value = def.u.pd.dephault = static_cast<A_short>(row.dephault);
            def.u.pd.num_choices = row.numChoices;
            def.u.pd.namesptr = row.choices;
            break;
        case PF_Param_SLIDER:
            def.u.sd.value = def.u.sd.dephault = row.dephault;
            def.u.sd.valid_min = row.validMin;
            def.u.sd.valid_max = row.validMax;
            def.u.sd.slider_min = row.sliderMin;
            def.u.sd.slider_max = row.sliderMax;
            break;
        case PF_Param_FIX_SLIDER:
            // The table's figures are already 16.16: fixSlider turns 0.5 into 0.5 * 65536 = 32768,
            // so nothing is scaled here.
            def.u.fd.value = def.u.fd.dephault = row.dephault;
            def.u.fd.valid_min = row.validMin;
            def.u.fd.valid_max = row.validMax;
            def.u.fd.slider_min = row.sliderMin;
            def.u.fd.slider_max = row.sliderMax;
            def.u.fd.precision = 2;
            def.u.fd.display_flags = PF_ValueDisplayFlag_NONE;
            break;
        case PF_Param_ANGLE:
            def.u.ad.value = def.u.ad.dephault = row.dephault;
            break;
        case PF_Param_POINT:
            def.u.td.x_dephault = row.dephault;
            def.u.td.y_dephault = row.dephaultY;
            def.u.td.restrict_bounds = 0;
            break;
        case PF_Param_CHECKBOX:
            def.u.bd.value = def.u.bd.dephault = row.dephault;
            def.u.bd.nameptr = "";
            break;
        case PF_Param_COLOR:
            def.u.cd.value = def.u.cd.dephault = row.color;
            break;
        case PF_Param_LAYER:
            def.u.ld.dephault = PF_LayerDefault_NONE;
            break;
        default:  // group markers carry their name only
            break;
    }
}
}  // namespace

PF_Err paramsSetup(PF_HANDLER_ARGS) {
    (void)params, (void)output;
    PF_ParamDef def;
    for (int i = 0; i < thisVariant.rowCount; ++i) {
        const int index = i + 1;
        // Rows count from 0 but parameters from 1, as parameter 0 is the effect's input layer.
        // With firstLockedIndex 5, rows[3] is parameter 4 and may vary over time, while rows[4]
        // and the rows after it may not.
        const A_long flags = index >= thisVariant.firstLockedIndex ? PF_ParamFlag_CANNOT_TIME_VARY : 0;
        fillDefinition(thisVariant.rows[i], flags, in_data, def);
        // Index -1 appends, so the order of the table becomes the order of the parameters. A
        // failure ends the setup before num_params is reported.
        const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
        if (err != PF_Err_NONE) return err;
    }
    out_data->num_params = thisVariant.numParams;

    PF_CustomUIInfo ui;
    memset(&ui, 0, sizeof ui);
    ui.events = PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER | PF_CustomEFlag_EFFECT;
    return in_data->inter.register_ui(in_data->effect_ref, &ui);
}
