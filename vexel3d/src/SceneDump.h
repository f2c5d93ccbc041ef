// The scene dump seam (see Vexel3DSceneDump.h): what __RasterScene received, appended to a file.
#pragma once

#include <cstdint>

#include "Modes.h"
#include "Renderer.h"
#include "Vexel3DSceneDump.h"

namespace vexel3d {

// Counts a __Sort call for the next record.
void sceneDumpNoteSort();
// Appends the record of one call when VEXEL3D_SCENE_DUMP names a file; does nothing otherwise,
// and nothing at all outside test builds (VEXEL3D_TEST_SEAMS).
void sceneDumpWrite(const SceneInput &scene, int32_t materialCount, int32_t lightCount,
                    const Modes &modes);

}  // namespace vexel3d
