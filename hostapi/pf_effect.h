// Commands, the per-call records and the host callbacks of an effect plug-in.
#pragma once

#include "pf_events.h"
#include "pf_params.h"
#include "pf_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// The host passes these as plain numbers, so the values are fixed, and PF_Cmd_UNUSED_0 keeps 2
// occupied. PF_Cmd_NUM_CMDS follows 15 and so becomes 16, the count of the values before it and
// not a command.
typedef enum {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15,
    PF_Cmd_NUM_CMDS
} PF_Cmd;

// Output flags a plug-in reports at global setup.
enum {
    PF_OutFlag_NONE = 0,
    PF_OutFlag_NON_PARAM_VARY = 1 << 2,
    PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING = 1 << 4,
    PF_OutFlag_USE_OUTPUT_EXTENT = 1 << 6,
    PF_OutFlag_PIX_INDEPENDENT = 1 << 10,
    PF_OutFlag_CUSTOM_UI = 1 << 15,
    PF_OutFlag_DEEP_COLOR_AWARE = 1 << 25,
    PF_OutFlag_SEND_UPDATE_PARAMS_UI = 1 << 26,
};

typedef enum { PF_PlatData_MAIN_WND = 0 } PF_PlatDataID;

typedef struct PF_ANSICallbacks {
    char *(PF_CALL *strcpy)(char *dest, const char *src);
} PF_ANSICallbacks;

// The host's functions are found by their position in this table: moving, inserting or removing a
// member shifts the ones after it, and a call would then land in the wrong function.
typedef struct PF_UtilCallbacks {
    PF_Handle(PF_CALL *host_new_handle)(A_u_longlong size);
    // The record behind a handle is reached only between lock and unlock. The sequence commands
    // test the pointer for null and unlock in either case.
    void *(PF_CALL *host_lock_handle)(PF_Handle h);
    void(PF_CALL *host_unlock_handle)(PF_Handle h);
    void(PF_CALL *host_dispose_handle)(PF_Handle h);
    // The type behind data depends on which: for PF_PlatData_MAIN_WND it points to an HWND that
    // the call fills in.
    PF_Err(PF_CALL *get_platform_data)(PF_ProgPtr effect_ref, PF_PlatDataID which, void *data);
    PF_Err(PF_CALL *get_cgraf_data)(PF_ProgPtr effect_ref, PF_PortRef port,
                                    PF_CGrafDataSelector selector, void *data);
    PF_ANSICallbacks ansi;
} PF_UtilCallbacks;

typedef struct PF_InteractCallbacks {
    // A parameter checked out here must be handed back through checkin_param, with the same
    // PF_ParamDef, once its value has been used.
    PF_Err(PF_CALL *checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                                    A_long time_step, A_u_long time_scale, PF_ParamDef *param);
    PF_Err(PF_CALL *checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef *param);
    PF_Err(PF_CALL *add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
    PF_Err(PF_CALL *register_ui)(PF_ProgPtr effect_ref, PF_CustomUIInfo *cust_info);
} PF_InteractCallbacks;

typedef struct PF_InData {
    // Held by value, unlike utils: its four function pointers take 4 * 4 = 16 or 4 * 8 = 32 bytes,
    // which is where utils has to start.
    PF_InteractCallbacks inter;
    PF_UtilCallbacks *utils;
    PF_ProgPtr effect_ref;
    A_long quality;
    A_u_long version;
    A_long appl_id;
    A_long num_params;
    A_long current_time;
    A_long time_step;
    A_long total_time;
    A_long local_time_step;
    A_u_long time_scale;
    A_long width, height;
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
} PF_InData;
PF_ASSERT_OFFSET(PF_InData, utils, 16, 32);
PF_ASSERT_OFFSET(PF_InData, effect_ref, 20, 40);
PF_ASSERT_OFFSET(PF_InData, quality, 24, 48);
PF_ASSERT_OFFSET(PF_InData, time_scale, 56, 80);
PF_ASSERT_OFFSET(PF_InData, height, 64, 88);
// On 32 bits height ends at 64 + 4 = 68 and the handle follows directly. On 64 bits it ends at 88
// + 4 = 92, and the handle's 8-byte alignment leaves a gap up to 96.
PF_ASSERT_OFFSET(PF_InData, global_data, 68, 96);
PF_ASSERT_OFFSET(PF_InData, sequence_data, 72, 104);
PF_ASSERT_OFFSET(PF_InData, frame_data, 76, 112);
PF_ASSERT_SIZE(PF_InData, 80, 120);

typedef struct PF_OutData {
    A_u_long my_version;
    char name[32];
    PF_Handle global_data;
    A_long num_params;
    // sequenceSetup leaves its new handle here; the later sequence commands look for it in
    // in_data->sequence_data.
    PF_Handle sequence_data;
    A_long flat_sdata_size;
    PF_Handle frame_data;
    A_long width, height;
    A_long out_flags;
    A_long out_flags2;
    char return_msg[256];
} PF_OutData;
PF_ASSERT_OFFSET(PF_OutData, global_data, 36, 40);
PF_ASSERT_OFFSET(PF_OutData, num_params, 40, 48);
PF_ASSERT_OFFSET(PF_OutData, sequence_data, 44, 56);
PF_ASSERT_OFFSET(PF_OutData, flat_sdata_size, 48, 64);
PF_ASSERT_OFFSET(PF_OutData, frame_data, 52, 72);
PF_ASSERT_OFFSET(PF_OutData, out_flags, 64, 88);
PF_ASSERT_OFFSET(PF_OutData, return_msg, 72, 96);
// return_msg closes the record: 72 + 256 = 328 bytes on 32 bits, 96 + 256 = 352 on 64.
PF_ASSERT_SIZE(PF_OutData, 328, 352);

// The host's string copy, used for parameter names.
#define PF_STRCPY(DST, SRC) (*in_data->utils->ansi.strcpy)((DST), (SRC))

// The port-data callback: the device context behind an event's drawing port.
#define PF_GET_CGRAF_DATA(PORT, SELECTOR, DATA)                                                  \
    (*in_data->utils->get_cgraf_data)(in_data->effect_ref, (PORT), (SELECTOR), (DATA))

// PF_CALL is part of the type: on 32-bit Windows a different calling convention would unbalance
// the stack. The meaning of extra depends on cmd; with PF_Cmd_EVENT it is a PF_EventExtra.
typedef PF_Err(PF_CALL *PF_EffectEntry)(PF_Cmd cmd, PF_InData *in_data, PF_OutData *out_data,
                                        PF_ParamDef *params[], PF_LayerDef *output, void *extra);

#ifdef __cplusplus
}
#endif
