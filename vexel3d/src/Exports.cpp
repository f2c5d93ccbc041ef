// The ten functions every plug-in imports, as thin doors onto the renderer. Nothing thrown inside
// may cross into a plug-in, so each door catches.
#include <new>

#include "MeshObserver.h"
#include "Modes.h"
#include "Renderer.h"
#include "SceneDump.h"
#include "Sort.h"
#include "Vexel3D.h"

namespace {

// A null pointer or a count of zero or less gives an empty span. The test comes before the cast,
// because a count of -1 would otherwise become a huge size_t.
template <class T>
std::span<const T> arrayOf(const T *p, int32_t count) {
    return p && count > 0 ? std::span<const T>(p, size_t(count)) : std::span<const T>();
}

// Fills the fields that the scene and solid draws share; background, material, textures, light and
// glass keep their defaults until __RasterScene sets them. The size is copied as given, and both
// callers compare it with kMaxFrameSide before they draw.
vexel3d::SceneInput meshInput(void *target, int32_t width, int32_t height, int32_t rowLength,
                              int32_t vertexCount, int32_t triangleCount,
                              const MeshTriangle *triangles, const MeshVertex *vertices,
                              int32_t centreX, int32_t centreY) {
    vexel3d::SceneInput in;
    in.target = target;
    in.width = width;
    in.height = height;
    in.rowLength = rowLength;
    in.vertices = arrayOf(vertices, vertexCount);
    in.triangles = arrayOf(triangles, triangleCount);
    in.centreX = centreX;
    in.centreY = centreY;
    return in;
}

}  // namespace

extern "C" {

// Only the value 1 switches this on, so 2 or -1 switches it off. __SetDeep reads its argument the
// same way, while __SetUseMultyRefract and __SetDubleSide take everything but 0 as on.
void VX_CALL __SetQuality(int32_t high) {
    vexel3d::setHighQuality(high == 1);
}
void VX_CALL __SetDrawMode(uint8_t mode) {
    vexel3d::setDrawMode(mode);
}
uint8_t VX_CALL __GetDrawMode(void) {
    return vexel3d::currentModes().drawMode;
}
void VX_CALL __SetDeep(int32_t deep) {
    vexel3d::setDeep(deep == 1);
}
uint8_t VX_CALL __GetDeep(void) {
    return vexel3d::currentModes().deep ? 1 : 0;
}
void VX_CALL __SetUseMultyRefract(int32_t on) {
    vexel3d::setMultipleRefraction(on != 0);
}
void VX_CALL __SetDubleSide(int32_t on) {
    vexel3d::setDoubleSided(on != 0);
}

// Reorders the caller's array in place. The call is noted for the scene dump before the arguments
// are looked at, so a call without triangles is noted too.
void VX_CALL __Sort(int32_t triangleCount, MeshTriangle *triangles, const MeshVertex *vertices) {
    vexel3d::sceneDumpNoteSort();
    if (!triangles || triangleCount <= 0) return;
    try {
        vexel3d::sortBackToFront(std::span<MeshTriangle>(triangles, size_t(triangleCount)),
                                 vertices);
    } catch (const std::bad_alloc &) {
        // Unsorted triangles still draw; only see-through folds may overlap out of order.
    }
}

int32_t VX_CALL __RasterScene(void *target, const void *background, int32_t width, int32_t height,
                              int32_t rowLength, int32_t vertexCount, int32_t triangleCount,
                              const MeshTriangle *triangles, const MeshVertex *vertices,
                              int32_t centreX, int32_t centreY, int32_t materialCount,
                              const SceneMaterial *materials, const SceneTexture *textures,
                              int32_t lightCount, const SceneLight *lights,
                              const GlassSettings *glass) {
    vexel3d::reportMesh(width, height, centreX, centreY, vertexCount, vertices, triangleCount,
                        triangles);
    vexel3d::SceneInput in = meshInput(target, width, height, rowLength, vertexCount, triangleCount,
                                       triangles, vertices, centreX, centreY);
    if (width > vexel3d::kMaxFrameSide || height > vexel3d::kMaxFrameSide) return -1;
    in.background = background;
    // The input carries a bare pointer to the materials and another to the lights; a count of zero
    // or less makes it null, whatever pointer came in.
    in.material = materialCount > 0 ? materials : nullptr;
    in.textures = textures;
    in.light = lightCount > 0 ? lights : nullptr;
    in.glass = glass;
    // Comes after the last field is set and before the draw, so a scene whose draw runs out of
    // memory has already been handed over.
    vexel3d::sceneDumpWrite(in, materialCount, lightCount, vexel3d::currentModes());
    try {
        vexel3d::rasterScene(in);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return 0;
}

int32_t VX_CALL __RasterSolid(void *target, int32_t width, int32_t height, int32_t rowLength,
                              int32_t vertexCount, int32_t triangleCount,
                              const MeshTriangle *triangles, const MeshVertex *vertices,
                              int32_t centreX, int32_t centreY, const uint16_t color[4]) {
    // An array parameter is really a pointer, so it can be null; that gives the same -1 as an
    // oversized frame or a failed allocation.
    if (!color) return -1;
    vexel3d::SceneInput in = meshInput(target, width, height, rowLength, vertexCount, triangleCount,
                                       triangles, vertices, centreX, centreY);
    if (width > vexel3d::kMaxFrameSide || height > vexel3d::kMaxFrameSide) return -1;
    try {
        vexel3d::rasterSolid(in, color);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return 0;
}
}
