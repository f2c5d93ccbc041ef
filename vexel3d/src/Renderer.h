// One draw of a scene, from the records of the public interface to the finished target image.
#pragma once

#include <cstdint>
#include <span>

#include "Vexel3D.h"

class WorkerPool;

namespace vexel3d {

// Larger frames are refused: their tile grid and sample counts would leave the int range.
constexpr int32_t kMaxFrameSide = 32768;

struct SceneInput {
    void *target = nullptr;
    const void *background = nullptr;
    int32_t width = 0, height = 0, rowLength = 0;
    std::span<const MeshTriangle> triangles;
    std::span<const MeshVertex> vertices;
    int32_t centreX = 0, centreY = 0;
    const SceneMaterial *material = nullptr;  // null: the defaults of makeLighting
    const SceneTexture *textures = nullptr;   // four entries, or null
    const SceneLight *light = nullptr;
    const GlassSettings *glass = nullptr;
};

// Draws with the calling thread's modes. Throws only std::bad_alloc.
void rasterScene(const SceneInput &scene);

// Lays the mesh's coverage, antialiased in high quality, over what the target holds, in one flat
// colour: red, green, blue, alpha in the image's channel range.
void rasterSolid(const SceneInput &scene, const uint16_t colour[4]);

// The most triangles a draw sets up for the whole frame at once; a larger mesh is set up tile by
// tile (tests); 0 restores the default.
void setBandTriangleLimit(size_t triangles);

// Whether the depth test takes its short way for triangles too small to hold a pixel (tests: the
// pictures are the same either way); on by default.
void setSmallTrianglePath(bool on);

// Whether the one-sample depth pass shades as it tests (tests and benchmarks: the pictures are the
// same either way); on by default.
void setShadingWhileTesting(bool on);

// The draws' threads, which the sort of a large mesh uses as well.
WorkerPool &drawPool();

// Threads a draw may use (benchmarks and tests); 0 restores all.
void setThreadLimit(int threads);

// Whether high quality casts the cloth's shadow on itself (the default); off lets a benchmark
// weigh the rest of the frame against a renderer that draws no shadow, and the shadow's cost.
void setShadowsEnabled(bool on);

}  // namespace vexel3d
