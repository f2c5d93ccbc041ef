// The handlers of the command table.
#pragma once

#include "hostapi/pf_effect.h"

#define PF_HANDLER_ARGS \
    PF_InData *in_data, PF_OutData *out_data, PF_ParamDef *params[], PF_LayerDef *output

constexpr A_u_long kPluginVersion = PF_VERSION(1, 0, 0, PF_Stage_RELEASE, 0);
constexpr A_long kPluginOutFlags =
    PF_OutFlag_NON_PARAM_VARY | PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING |
    PF_OutFlag_USE_OUTPUT_EXTENT | PF_OutFlag_PIX_INDEPENDENT | PF_OutFlag_CUSTOM_UI |
    PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_SEND_UPDATE_PARAMS_UI;
static_assert(kPluginVersion == 0x80600, "version 1.0.0, release stage");
static_assert(kPluginOutFlags == 0x6008454, "the flags the resource declares");

PF_Err globalSetup(PF_HANDLER_ARGS);
PF_Err globalSetdown(PF_HANDLER_ARGS);
PF_Err paramsSetup(PF_HANDLER_ARGS);
PF_Err sequenceSetup(PF_HANDLER_ARGS);
PF_Err sequenceResetup(PF_HANDLER_ARGS);
PF_Err sequenceSetdown(PF_HANDLER_ARGS);
PF_Err renderFrame(PF_HANDLER_ARGS);
PF_Err about(PF_HANDLER_ARGS);
PF_Err handleEvent(PF_HANDLER_ARGS, PF_EventExtra *extra);

// Cuts a module path to its folder by the length of the shipped file name; the folder keeps its
// trailing separator. A path that is empty or no longer than the name gives the empty folder.
void cutPluginFolder(const char *modulePath, size_t pathLength, const char *shippedFileName,
                     char *folder, size_t capacity);
