// The one exported entry point and its command table.
#include "host/Commands.h"
#include "host/ModuleState.h"

HINSTANCE moduleInstance = nullptr;
char pluginFolder[kPluginFolderCapacity] = {};
HWND hostMainWindow = nullptr;

namespace {
PF_Err doNothing(PF_HANDLER_ARGS) {
    (void)in_data, (void)out_data, (void)params, (void)output;
    return PF_Err_NONE;
}

typedef PF_Err (*CommandHandler)(PF_HANDLER_ARGS);

const CommandHandler commandTable[PF_Cmd_NUM_CMDS] = {
    about,            // PF_Cmd_ABOUT
    globalSetup,      // PF_Cmd_GLOBAL_SETUP
    doNothing,        // PF_Cmd_UNUSED_0
    globalSetdown,    // PF_Cmd_GLOBAL_SETDOWN
    paramsSetup,      // PF_Cmd_PARAMS_SETUP
    sequenceSetup,    // PF_Cmd_SEQUENCE_SETUP
    sequenceResetup,  // PF_Cmd_SEQUENCE_RESETUP
    sequenceSetdown,  // PF_Cmd_SEQUENCE_FLATTEN: flattening releases the record like setdown
    sequenceSetdown,  // PF_Cmd_SEQUENCE_SETDOWN
    doNothing,        // PF_Cmd_DO_DIALOG
    doNothing,        // PF_Cmd_FRAME_SETUP
    renderFrame,      // PF_Cmd_RENDER
    doNothing,        // PF_Cmd_FRAME_SETDOWN
    doNothing,        // PF_Cmd_USER_CHANGED_PARAM
    doNothing,        // PF_Cmd_UPDATE_PARAMS_UI
    nullptr,          // PF_Cmd_EVENT, the one handler that receives `extra`
};
}  // namespace

// Exported as `main` (by the module definition file on Windows, by this symbol name elsewhere).
extern "C" PF_Err PF_CALL EffectMain(PF_Cmd cmd, PF_InData *in_data, PF_OutData *out_data,
                                     PF_ParamDef *params[], PF_LayerDef *output, void *extra)
#if !defined(_WIN32)
    __asm__("main") __attribute__((visibility("default")))
#endif
    ;

extern "C" PF_Err PF_CALL EffectMain(PF_Cmd cmd, PF_InData *in_data, PF_OutData *out_data,
                                     PF_ParamDef *params[], PF_LayerDef *output, void *extra) {
    const unsigned code = static_cast<unsigned>(cmd);
    if (code >= PF_Cmd_NUM_CMDS) return PF_Err_NONE;
    if (code == PF_Cmd_EVENT) {
        return handleEvent(in_data, out_data, params, output, static_cast<PF_EventExtra *>(extra));
    }
    return commandTable[code](in_data, out_data, params, output);
}

#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) moduleInstance = instance;
    return TRUE;
}
#endif
