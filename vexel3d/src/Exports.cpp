// Placeholder until the rasteriser lands: keeps the modes and shows the background.
#include <string.h>

#include "Vexel3D.h"

namespace {
int32_t quality = 0, deep = 0, multyRefract = 0, dubleSide = 0;
uint8_t drawMode = VX_MODE_PHONG;
}  // namespace

extern "C" {
void VX_CALL __SetQuality(int32_t high) { quality = high; }
void VX_CALL __SetDrawMode(uint8_t mode) { drawMode = mode; }
uint8_t VX_CALL __GetDrawMode(void) { return drawMode; }
void VX_CALL __SetDeep(int32_t d) { deep = d; }
uint8_t VX_CALL __GetDeep(void) { return deep != 0; }
void VX_CALL __SetUseMultyRefract(int32_t on) { multyRefract = on; }
void VX_CALL __SetDubleSide(int32_t on) { dubleSide = on; }
void VX_CALL __Sort(int32_t, MeshTriangle *, const MeshVertex *) {}
int32_t VX_CALL __RasterScene(void *target, const void *background, int32_t, int32_t height,
                              int32_t rowLength, int32_t, int32_t, const MeshTriangle *,
                              const MeshVertex *, int32_t, int32_t, int32_t, const SceneMaterial *,
                              const SceneTexture *, int32_t, const SceneLight *,
                              const GlassSettings *) {
    if (target && background && height > 0 && rowLength > 0)
        memcpy(target, background, size_t(height) * size_t(rowLength) * (deep ? 2 : 1));
    return 0;
}
int32_t VX_CALL __RasterSolid(void *, int32_t, int32_t, int32_t, int32_t, int32_t,
                              const MeshTriangle *, const MeshVertex *, int32_t, int32_t,
                              const uint16_t[4]) {
    return 0;
}
}
