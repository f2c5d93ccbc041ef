// Basic host types: integers, fixed point, pixels, worlds, handles.
// Our own declarations of the compositing host's effect interface, written from what the plug-ins use.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define PF_CALL __cdecl
#else
#define PF_CALL
#endif

typedef int8_t A_char;
typedef uint8_t A_u_char;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef uint64_t A_u_longlong;
typedef char A_Boolean;

typedef A_long PF_Err;
typedef A_long PF_Fixed;    // 16.16 fixed point
typedef A_long PF_ParamIndex;
typedef void **PF_Handle;
typedef struct PF_ProgressInfo *PF_ProgPtr;  // opaque reference the host gives every call

#define PF_FIXED_ONE 65536

// Layout checks of the records that hold pointers: each has the 32-bit layout the host reads and
// the natural layout where pointers are 64 bits wide (64-bit Windows and Linux alike).
#if defined(__cplusplus)
#define PF_STATIC_ASSERT static_assert
#else
#define PF_STATIC_ASSERT _Static_assert
#endif
#define PF_ASSERT_SIZE(T, SIZE32, SIZE64)                                                         \
    PF_STATIC_ASSERT(sizeof(T) == (sizeof(void *) == 8 ? (SIZE64) : (SIZE32)), "size of " #T)
#define PF_ASSERT_OFFSET(T, F, OFF32, OFF64)                                                      \
    PF_STATIC_ASSERT(offsetof(T, F) == (sizeof(void *) == 8 ? (OFF64) : (OFF32)), #T "." #F)
PF_STATIC_ASSERT(sizeof(void *) == 4 || sizeof(void *) == 8, "32-bit or 64-bit pointers");
PF_ASSERT_SIZE(PF_Handle, 4, 8);

enum {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
};

typedef struct PF_Pixel {
    A_u_char alpha, red, green, blue;
} PF_Pixel;

typedef struct PF_Pixel16 {
    A_u_short alpha, red, green, blue;
} PF_Pixel16;

#define PF_MAX_CHAN8 255
#define PF_MAX_CHAN16 32768

typedef struct PF_LRect {
    A_long left, top, right, bottom;
} PF_LRect;

enum {
    PF_WorldFlag_DEEP = 1 << 0,
    PF_WorldFlag_WRITEABLE = 1 << 1,
};

// A frame buffer: pixels alpha, red, green, blue; rows `rowbytes` apart.
typedef struct PF_LayerDef {
    A_long world_flags;
    void *data;
    A_long rowbytes;
    A_long width;
    A_long height;
    PF_LRect extent_hint;
    A_long origin_x, origin_y;
    A_long dephault;  // only meaningful in a layer parameter definition
    void *platform_ref;
} PF_LayerDef;
typedef PF_LayerDef PF_EffectWorld;
PF_ASSERT_OFFSET(PF_LayerDef, data, 4, 8);
PF_ASSERT_OFFSET(PF_LayerDef, rowbytes, 8, 16);
PF_ASSERT_OFFSET(PF_LayerDef, extent_hint, 20, 28);
PF_ASSERT_OFFSET(PF_LayerDef, dephault, 44, 52);
PF_ASSERT_OFFSET(PF_LayerDef, platform_ref, 48, 56);
PF_ASSERT_SIZE(PF_LayerDef, 52, 64);

// Version packing: bits 19-21 version, 15-18 subversion, 11-14 fix level, 9-10 stage, 0-8 build.
#define PF_VERSION(vers, subvers, bugvers, stage, build)                                         \
    ((A_u_long)((((vers)&7) << 19) | (((subvers)&15) << 15) | (((bugvers)&15) << 11) |          \
                (((stage)&3) << 9) | ((build)&511)))

enum { PF_Stage_DEVELOP = 0, PF_Stage_ALPHA = 1, PF_Stage_BETA = 2, PF_Stage_RELEASE = 3 };

enum { PF_Quality_LO = 0, PF_Quality_HI = 1 };
