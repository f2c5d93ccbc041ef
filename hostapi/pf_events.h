// Custom user-interface events sent with PF_Cmd_EVENT.
#pragma once

#include "pf_types.h"

typedef enum {
    PF_Event_NEW_CONTEXT = 0,
    PF_Event_ACTIVATE = 1,
    PF_Event_DO_CLICK = 2,
    PF_Event_DRAG = 3,
    PF_Event_DRAW = 4,
    PF_Event_DEACTIVATE = 5,
    PF_Event_CLOSE_CONTEXT = 6,
    PF_Event_IDLE = 7,
    PF_Event_KEYDOWN = 8,
    PF_Event_ADJUST_CURSOR = 9,
} PF_EventType;

// Consecutive numbers, not bits. The matching PF_CustomEFlag is 1 shifted left by the value:
// PF_Window_EFFECT is 2 and PF_CustomEFlag_EFFECT is 1 << 2 = 4.
typedef enum {
    PF_Window_COMP = 0,
    PF_Window_LAYER = 1,
    PF_Window_EFFECT = 2,
} PF_WindowType;

// Event input flags.
enum { PF_EI_NONE = 0, PF_EI_DONT_DRAW = 1 << 0 };

// Screen coordinates of the event records: 16-bit, vertical first.
typedef struct PF_Point {
    A_short v, h;
} PF_Point;

// Top comes before left and the fields have 16 bits, whereas PF_LRect starts with left and has 32,
// so convert between the two field by field.
typedef struct PF_Rect {
    A_short top, left, bottom, right;
} PF_Rect;

typedef void *PF_PortRef;  // the drawing port of a context

typedef struct PF_Context {
    A_long magic;
    PF_WindowType w_type;
    PF_PortRef port;
} PF_Context, *PF_ContextH;
PF_ASSERT_OFFSET(PF_Context, port, 8, 8);
PF_ASSERT_SIZE(PF_Context, 12, 16);

typedef struct PF_DrawEventInfo {
    PF_Rect update_rect;
} PF_DrawEventInfo;

typedef struct PF_DoClickEventInfo {
    PF_Point screen_point;
    A_long modifiers;
} PF_DoClickEventInfo;

typedef struct PF_AdjustCursorEventInfo {
    PF_Point screen_point;
    A_long modifiers;
} PF_AdjustCursorEventInfo;

// The members share storage, so e_type has to be checked before one is read. Each takes 8 bytes,
// which puts effect_win at 8 + 8 = 16 on 32 bits and 12 + 8 = 20 on 64.
typedef union PF_EventUnion {
    PF_DrawEventInfo draw;
    PF_DoClickEventInfo do_click;
    PF_AdjustCursorEventInfo adjust_cursor;
} PF_EventUnion;

typedef struct PF_EffectWindowInfo {
    A_long index;  // the parameter whose area the event concerns
    PF_LRect area;
} PF_EffectWindowInfo;

typedef struct PF_EventExtra {
    PF_ContextH contextH;
    PF_EventType e_type;
    PF_EventUnion u;
    PF_EffectWindowInfo effect_win;
    A_long evt_in_flags;
    A_long evt_out_flags;
} PF_EventExtra;
PF_ASSERT_OFFSET(PF_EventExtra, e_type, 4, 8);
PF_ASSERT_OFFSET(PF_EventExtra, u, 8, 12);
PF_ASSERT_OFFSET(PF_EventExtra, effect_win, 16, 20);
// effect_win takes 4 + 16 = 20 bytes and the two flag words 8: 16 + 28 = 44 on 32 bits, 20 + 28 =
// 48 on 64.
PF_ASSERT_SIZE(PF_EventExtra, 44, 48);

// Selectors of the port-data callback.
typedef enum { PF_CGrafData_HDC = 0 } PF_CGrafDataSelector;
