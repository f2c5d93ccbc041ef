// The Vexel3D rasteriser: the records the plug-ins hand it and its ten exported functions.
//
// Every record is little-endian, zero-filled before its fields are set. The layouts are fixed on
// the 32-bit target (checked below); on a 64-bit target only pointer fields widen.
//
// Camera. Vertex x and y are output pixels from the centre pixel given to __RasterScene, x to the
// right and y down; z is depth in the same unit, growing away from the viewer. The view is
// parallel, along +z: a vertex is drawn at the centre pixel plus its x and y whatever its depth,
// so a cloth placed at "Scale" 100 covers the frame exactly at any depth, and both sheets of the
// theatre, the right one width / 10 deeper, keep their placed size and their hems in line. A
// turned cloth shows its turn by foreshortening, by its light, and by what hides what; nothing is
// clipped for being near or far.
//
// Light. One point light, with no fall-off. Its x and y are read as the vertices'; its z counts
// toward the viewer (the opposite of vertex depth), so the default light (1414, 0, 1414) stands to
// the right of and in front of the cloth. Colour times intensity scales both diffuse and specular.
//
// Facing. A triangle is front-facing when it winds clockwise on screen; the mesh normals of such a
// triangle point into the picture, as the cloth's mesh builder makes them. Shading always uses the
// normal turned toward the viewer's side of the triangle. With two-sided drawing off, triangles
// that wind counter-clockwise on screen are not drawn.
//
// Shading, per channel, with N the turned normal, L the unit vector toward the light, V the one
// toward the viewer, (0, 0, -1) everywhere, R = 2 (N.L) N - L, s = self illumination clamped to
// [0, 1] and light = colour x intensity:
//   colour = ambient + diffuse x (s + (1 - s) x light x max(N.L, 0))
//            + specular x light x (shine strength / 10) x max(R.V, 0) ^ (10 x shininess)
// so "Shininess" is the specular exponent and "Shine strength" the specular level in per cent of
// the sliders that the plug-ins divide by ten. Opacity is 1 + transparency, clamped to [0, 1].
//
// Images. Frames are red, green, blue, alpha; textures blue, green, red, alpha; 8-bit channels run
// 0 to 255, 16-bit ones 0 to 32768. Where no cloth is drawn the target is the background, value for
// value; where cloth is, the cloth over the background, with its coverage added into alpha.
//
// Threads. A draw spreads its work over the library's worker pool, of one thread per processor
// (at most 64), started as the draws need them. The environment variable VEXEL3D_THREADS, read at
// the first draw, sets that number instead (1: every draw on the calling thread alone); unset, 0
// or not a number leaves the default. The settings (__SetQuality, __SetDrawMode, __SetDeep, __SetUseMultyRefract,
// __SetDubleSide) belong to the calling thread: a thread starts with low quality, Phong, 8 bits,
// one refraction and two-sided drawing, and keeps what it sets until it sets it again, so that
// renders on two threads at once never see each other's settings.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define VX_CALL __cdecl
#if defined(VEXEL3D_BUILD)
#define VX_API __declspec(dllexport)
#else
#define VX_API __declspec(dllimport)
#endif
#else
#define VX_CALL
#define VX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// One vertex of the render mesh.
typedef struct MeshVertex {
    float x, y, z;
    uint8_t textured;  // 1 when u and v are valid
    uint8_t reserved0[3];
    float u, v;
    uint8_t normalCount;  // face normals accumulated into the normal; 0: no normal
    uint8_t reserved1[3];
    float nx, ny, nz;
} MeshVertex;

typedef struct MeshTriangle {
    int32_t a, b, c;  // vertex indices
    uint16_t reserved;
    uint16_t flags;
} MeshTriangle;

// One texture map slot of a material.
typedef struct MaterialMap {
    char name[16];  // empty: the slot is unused
    float amount;
    uint8_t reserved0[20];
    float uScale, vScale;    // 1, 1
    float uOffset, vOffset;  // 0, 0
    uint8_t reserved1[208];
} MaterialMap;

enum {
    VX_MAP_TEXTURE = 0,
    VX_MAP_OPACITY = 2,
    VX_MAP_BUMP = 3,
    VX_MAP_REFLECT = 7,
    VX_MAP_SLOTS = 8,
};

typedef struct SceneMaterial {
    char name[20];
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float shininess;
    float shineStrength;
    uint8_t reserved0[4];
    float transparency;  // 0 opaque; -1 fully transparent (the plug-ins store minus the setting)
    uint8_t reserved1[4];
    float selfIllumination;
    uint8_t reserved2[20];
    MaterialMap maps[VX_MAP_SLOTS];
} SceneMaterial;

// A texture image: blue, green, red, alpha; rows of 4 * width channels; 8 or 16 bits.
typedef struct SceneTexture {
    uint8_t present;
    uint8_t reserved0[3];
    int32_t width;
    int32_t height;
    const void *pixels;
    uint8_t deep;  // 1: 16-bit channels (0 to 32768)
    uint8_t reserved1[3];
} SceneTexture;

enum {
    VX_TEX_COLOR = 0,
    VX_TEX_OPACITY = 1,
    VX_TEX_BUMP = 2,
    VX_TEX_REFLECT = 3,
    VX_TEX_SLOTS = 4
};

typedef struct SceneLight {
    char name[12];
    float position[3];
    float color[3];
    float intensity;
} SceneLight;

typedef struct GlassSettings {
    uint8_t enabled;
    uint8_t reserved[3];
    float opticalCoefficient;
    float refraction;
    float aberration;
} GlassSettings;

#if defined(__cplusplus)
#define VX_STATIC_ASSERT static_assert
#else
#define VX_STATIC_ASSERT _Static_assert
#endif

VX_STATIC_ASSERT(sizeof(MeshVertex) == 40, "MeshVertex is 40 bytes");
VX_STATIC_ASSERT(offsetof(MeshVertex, u) == 16 && offsetof(MeshVertex, normalCount) == 24 &&
                     offsetof(MeshVertex, nx) == 28,
                 "MeshVertex layout");
VX_STATIC_ASSERT(sizeof(MeshTriangle) == 16 && offsetof(MeshTriangle, flags) == 14,
                 "MeshTriangle layout");
VX_STATIC_ASSERT(sizeof(MaterialMap) == 264 && offsetof(MaterialMap, amount) == 16 &&
                     offsetof(MaterialMap, uScale) == 40 && offsetof(MaterialMap, vOffset) == 52,
                 "MaterialMap layout");
VX_STATIC_ASSERT(offsetof(SceneMaterial, ambient) == 20 && offsetof(SceneMaterial, diffuse) == 32 &&
                     offsetof(SceneMaterial, specular) == 44 &&
                     offsetof(SceneMaterial, shininess) == 56 &&
                     offsetof(SceneMaterial, shineStrength) == 60 &&
                     offsetof(SceneMaterial, transparency) == 68 &&
                     offsetof(SceneMaterial, selfIllumination) == 76 &&
                     offsetof(SceneMaterial, maps) == 100 && sizeof(SceneMaterial) == 2212,
                 "SceneMaterial layout");
VX_STATIC_ASSERT(sizeof(SceneLight) == 40 && offsetof(SceneLight, color) == 24 &&
                     offsetof(SceneLight, intensity) == 36,
                 "SceneLight layout");
VX_STATIC_ASSERT(sizeof(GlassSettings) == 16 && offsetof(GlassSettings, aberration) == 12,
                 "GlassSettings layout");
#if UINTPTR_MAX == 0xFFFFFFFFu
VX_STATIC_ASSERT(sizeof(SceneTexture) == 20 && offsetof(SceneTexture, pixels) == 12 &&
                     offsetof(SceneTexture, deep) == 16,
                 "SceneTexture layout on the 32-bit target");
#else
// Where pointers are 64 bits wide the image pointer moves to its natural alignment.
VX_STATIC_ASSERT(sizeof(SceneTexture) == 32 && offsetof(SceneTexture, height) == 8 &&
                     offsetof(SceneTexture, pixels) == 16 && offsetof(SceneTexture, deep) == 24,
                 "SceneTexture layout on a 64-bit target");
#endif

// Draw modes. "Rough": colours lit at the vertices, never antialiased, the fastest. "Line": the
// edges of each triangle but its longest, which on a grid of split quads is the grid. "Wire": every
// edge. Lines are lit at their ends and drawn over everything, without hiding. "Flat": one colour
// per triangle. "Phong": lit per pixel. "Patches" and "Bezier": curved surfaces through the mesh
// and its normals, lit per pixel (vexel3d/src/Curved.h). Unknown modes draw as "Phong". High
// quality takes four samples per pixel and filters textures; low quality one sample and the nearest
// texel.
enum {
    VX_MODE_ROUGH = 0,
    VX_MODE_LINE = 1,
    VX_MODE_WIRE = 2,
    VX_MODE_FLAT = 3,
    VX_MODE_PHONG = 6,
    VX_MODE_PATCHES = 8,
    VX_MODE_BEZIER = 9,
};

VX_API void VX_CALL __SetQuality(int32_t high);
VX_API void VX_CALL __SetDrawMode(uint8_t mode);
VX_API uint8_t VX_CALL __GetDrawMode(void);
VX_API void VX_CALL __SetDeep(int32_t deep);
VX_API uint8_t VX_CALL __GetDeep(void);
VX_API void VX_CALL __SetUseMultyRefract(int32_t on);
VX_API void VX_CALL __SetDubleSide(int32_t on);
// Reorders the triangles farthest first, for see-through drawing. It is given no vertex count, so
// every index must name a vertex of the array; negative ones are tolerated.
VX_API void VX_CALL __Sort(int32_t triangleCount, MeshTriangle *triangles,
                           const MeshVertex *vertices);

// Draws the scene into `target` (red, green, blue, alpha), over `background`. Both images are
// width x height pixels, rows of `rowLength` channel values, 8 or 16 bits as __SetDeep says.
// (centreX, centreY) is the pixel that vertex coordinates (0, 0) fall on. Returns 0; -1 when the
// frame is wider or taller than 32768 pixels (nothing is drawn) or memory ran out.
VX_API int32_t VX_CALL __RasterScene(void *target, const void *background, int32_t width,
                                     int32_t height, int32_t rowLength, int32_t vertexCount,
                                     int32_t triangleCount, const MeshTriangle *triangles,
                                     const MeshVertex *vertices, int32_t centreX, int32_t centreY,
                                     int32_t materialCount, const SceneMaterial *materials,
                                     const SceneTexture *textures, int32_t lightCount,
                                     const SceneLight *lights, const GlassSettings *glass);

// Lays the mesh's coverage in one flat colour (red, green, blue, alpha in the image's channel
// range) over what `target` holds, with the camera of __RasterScene, no lighting and no maps,
// antialiased in high quality; the colour's alpha is its opacity: a matte of the cloth. Returns 0;
// -1 for a null colour or a frame wider or taller than 32768 pixels.
VX_API int32_t VX_CALL __RasterSolid(void *target, int32_t width, int32_t height, int32_t rowLength,
                                     int32_t vertexCount, int32_t triangleCount,
                                     const MeshTriangle *triangles, const MeshVertex *vertices,
                                     int32_t centreX, int32_t centreY, const uint16_t color[4]);

// Not imported by the plug-ins: a host that exports the meshes it had drawn (velumo export)
// registers an observer, and every __RasterScene call hands it the mesh exactly as it is about to
// draw it, before any pixel is touched. Process-wide, unlike the modes; a null observer stops it.
typedef void(VX_CALL *VxMeshObserver)(void *context, int32_t width, int32_t height, int32_t centreX,
                                      int32_t centreY, int32_t vertexCount,
                                      const MeshVertex *vertices, int32_t triangleCount,
                                      const MeshTriangle *triangles);
VX_API void VX_CALL __SetMeshObserver(VxMeshObserver observer, void *context);

#ifdef __cplusplus
}
#endif
