// Parameter definitions as the plug-in declares them and the host delivers them.
#pragma once

#include "pf_types.h"

typedef enum {
    PF_Param_LAYER = 0,
    PF_Param_SLIDER = 1,
    PF_Param_FIX_SLIDER = 2,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_COLOR = 5,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_NO_DATA = 10,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
} PF_ParamType;

// Parameter flags.
enum {
    PF_ParamFlag_CANNOT_TIME_VARY = 1 << 0,
    PF_ParamFlag_COLLAPSE_TWIRLY = 1 << 3,
};

// User-interface flags.
enum {
    PF_PUI_NONE = 0,
    PF_PUI_CONTROL = 1 << 0,  // the plug-in draws this control itself
};

enum { PF_ValueDisplayFlag_NONE = 0 };
enum { PF_LayerDefault_NONE = 0, PF_LayerDefault_MYSELF = -1 };

#define PF_MAX_EFFECT_PARAM_NAME_LEN 31

typedef struct PF_SliderDef {
    A_long value;
    char value_str[32];
    char value_desc[32];
    A_long valid_min, valid_max;
    A_long slider_min, slider_max;
    A_long dephault;
} PF_SliderDef;

typedef struct PF_FixedSliderDef {
    PF_Fixed value;
    char value_str[32];
    char value_desc[32];
    PF_Fixed valid_min, valid_max;
    PF_Fixed slider_min, slider_max;
    PF_Fixed dephault;
    A_short precision;
    A_short display_flags;
} PF_FixedSliderDef;

typedef struct PF_AngleDef {
    PF_Fixed value;  // degrees, 16.16
    PF_Fixed dephault;
} PF_AngleDef;

typedef struct PF_ColorDef {
    PF_Pixel value;
    PF_Pixel dephault;
} PF_ColorDef;

typedef struct PF_CheckBoxDef {
    A_long value;
    A_long dephault;
    const char *nameptr;  // the text beside the box
} PF_CheckBoxDef;
PF_ASSERT_OFFSET(PF_CheckBoxDef, nameptr, 8, 8);
PF_ASSERT_SIZE(PF_CheckBoxDef, 12, 16);

typedef struct PF_PopupDef {
    A_long value;  // 1-based choice
    A_short num_choices;
    A_short dephault;
    const char *namesptr;  // choices separated by '|'
} PF_PopupDef;
PF_ASSERT_OFFSET(PF_PopupDef, namesptr, 8, 8);
PF_ASSERT_SIZE(PF_PopupDef, 12, 16);

typedef struct PF_PointDef {
    PF_Fixed x_value, y_value;      // layer pixels, 16.16
    A_char restrict_bounds;
    PF_Fixed x_dephault, y_dephault;  // percent of the layer's width and height, 16.16
} PF_PointDef;

typedef union PF_ParamDefUnion {
    PF_LayerDef ld;
    PF_SliderDef sd;
    PF_FixedSliderDef fd;
    PF_AngleDef ad;
    PF_CheckBoxDef bd;
    PF_ColorDef cd;
    PF_PointDef td;
    PF_PopupDef pd;
} PF_ParamDefUnion;

typedef struct PF_ParamDef {
    PF_ParamType param_type;
    char name[32];
    A_long flags;
    A_long ui_flags;
    A_short ui_width;
    A_short ui_height;
    PF_ParamDefUnion u;
} PF_ParamDef, *PF_ParamDefPtr, **PF_ParamList;
// The union is the fixed slider's 92 bytes, rounded up to the 8-byte alignment of the world where
// pointers are wide.
PF_ASSERT_OFFSET(PF_ParamDef, u, 48, 48);
PF_ASSERT_SIZE(PF_ParamDefUnion, 92, 96);
PF_ASSERT_SIZE(PF_ParamDef, 140, 144);

// Custom user-interface registration.
enum {
    PF_CustomEFlag_NONE = 0,
    PF_CustomEFlag_COMP = 1 << 0,
    PF_CustomEFlag_LAYER = 1 << 1,
    PF_CustomEFlag_EFFECT = 1 << 2,
};

typedef struct PF_CustomUIInfo {
    A_long events;
    A_long comp_ui_width, comp_ui_height, comp_ui_alignment;
    A_long layer_ui_width, layer_ui_height, layer_ui_alignment;
    A_long preview_ui_width, preview_ui_height, preview_ui_alignment;
} PF_CustomUIInfo;
