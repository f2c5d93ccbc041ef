// The render command: parameters to cloth to output pixels, one frame per call.
#include <string.h>

#include "Vexel3D.h"
#include "cloth/Cloth.h"
#include "host/Commands.h"
#include "platform/PageAlloc.h"
#include "render/ParamConversion.h"
#include "render/PixelCopies.h"
#include "render/SceneAssembly.h"
#include "render/SimulationBuffers.h"
#include "render/SimulationSchedule.h"
#include "render/TextureLayers.h"
#include "render/VertexTransforms.h"
#include "variants/Variant.h"

namespace {
// The output and the input layer as the copies take them: strides in channel values.
struct FrameGeometry {
    int32_t width, height;
    void *output;
    int32_t outputStride;
    const void *input;
    int32_t inputStride;
    bool deep;
};

// What one frame allocates; everything is released before the call returns.
struct FrameAllocations {
    void *target;
    void *background;
    MeshTriangle *triangles;
    MeshVertex *vertices;
    int32_t vertexCount, triangleCount;
    SceneRecords scene;
};

void placeMesh(const FrameSettings &s, FrameAllocations &f) {
    if (s.rotationX != 0) rotateVerticesX(s.rotationX, f.vertexCount, f.vertices);
    if (s.rotationY != 0) rotateVerticesY(s.rotationY, f.vertexCount, f.vertices);
    if (s.rotationZ != 0) rotateVerticesZ(s.rotationZ, f.vertexCount, f.vertices);
    if (s.offsetX != 0 || s.offsetY != 0) {
        translateVertices(s.offsetX, s.offsetY, 0.0f, f.vertexCount, f.vertices);
    }
}

bool makeScratchImages(const FrameGeometry &g, FrameAllocations &f) {
    if (g.output == nullptr || g.input == nullptr) return false;
    // The target starts all zero in every variant: the theatre clears it, the others copy it
    // from the output they have cleared. New pages are zero already, so it is allocated rather
    // than copied and cleared, which saves two passes over a frame.
    f.target = pageAlloc(packedFrameBytes(g.height, g.outputStride, g.deep));
    worldToPacked(&f.background, g.input, g.width, g.height, g.inputStride);
    return f.target != nullptr && f.background != nullptr;
}

bool buildMesh(const ClothState &cloth, const TextureLayer layers[LayerCount],
               FrameAllocations &f) {
    // A reflection map alone needs no texture coordinates.
    const bool textured = layers[LayerTexture].data != nullptr ||
                          layers[LayerBump].data != nullptr || layers[LayerOpacity].data != nullptr;
    buildRenderMesh(cloth, &f.vertexCount, &f.triangleCount, &f.triangles, &f.vertices,
                    textured ? 1 : 0);
    return f.triangles != nullptr && f.vertices != nullptr;
}

// False when the rasteriser could not get the memory for the scene: the target then holds no
// picture.
bool rasterise(const FrameGeometry &g, FrameAllocations &f) {
    __SetUseMultyRefract(0);
    __SetDubleSide(1);
    if (__GetDrawMode() != 0) __Sort(f.triangleCount, f.triangles, f.vertices);
    return __RasterScene(f.target, f.background, g.width, g.height, 4 * g.width, f.vertexCount,
                         f.triangleCount, f.triangles, f.vertices, g.width / 2, g.height / 2, 1,
                         &f.scene.material, f.scene.textures, 1, &f.scene.light,
                         &f.scene.glass) == 0;
}

// Simulation, scene and raster into the output. False when anything needed could not be
// allocated; the output is then untouched.
bool drawFrame(PF_InData *in_data, SequenceRecord &record, ClothState &cloth,
               const FrameSettings &settings, const FrameGeometry &g,
               const TextureLayer layers[LayerCount], FrameAllocations &f) {
    const VariantKind kind = thisVariant.kind;
    if (settings.columns < 2 || settings.rows < 2) return false;
    cloth.collisionMode = settings.collisionMode;
    setGridCounts(cloth, settings.columns, settings.rows, kind == VariantTheatre);
    bool fresh = false;
    if (!prepareSimulationBuffers(record, cloth, settings.fixationMode, &fresh)) return false;
    advanceSimulation(in_data, record, cloth, settings, thisVariant.index, kind,
                      frameIndexOf(in_data), fresh);
    if (!makeScratchImages(g, f)) return false;
    if (!assembleScene(f.scene, settings, layers, g.deep)) return false;
    if (!buildMesh(cloth, layers, f)) return false;
    placeMesh(settings, f);
    if (!rasterise(g, f)) return false;
    packedToWorld(g.output, f.target, g.width, g.height, g.outputStride);
    return true;
}

void releaseFrameImagesAndMesh(FrameAllocations &f) {
    pageRelease(f.target);
    pageRelease(f.background);
    pageRelease(f.triangles);
    pageRelease(f.vertices);
    f.target = f.background = nullptr;
    f.triangles = nullptr;
    f.vertices = nullptr;
}
}  // namespace

PF_Err renderFrame(PF_HANDLER_ARGS) {
    const VariantKind kind = thisVariant.kind;
    FrameGeometry g = {output->width,
                       output->height,
                       output->data,
                       output->rowbytes,
                       params[0]->u.ld.data,
                       params[0]->u.ld.rowbytes,
                       (output->world_flags & PF_WorldFlag_DEEP) != 0};
    // This render's cloth: filled here, bound to the sequence's buffers once they are known.
    ClothState cloth = newClothState();
    FrameSettings settings;
    convertParams(params, thisVariant.index, kind, g.width, g.height, cloth, settings);
    cloth.normaliseVertexNormals = kind == VariantDrape ? 0 : 1;

    TextureLayer layers[LayerCount];
    checkoutTextureLayers(in_data, thisVariant.index, layers);
    __SetQuality(in_data->quality == PF_Quality_HI ? 1 : 0);
    __SetDrawMode(settings.drawMode);
    if (g.deep) {
        g.outputStride /= 2;
        g.inputStride /= 2;
        halveTextureStrides(layers);
    }
    __SetDeep(g.deep ? 1 : 0);
    // Only the pixels are cleared: the bytes past a row may belong to a larger frame the host
    // hands out a window of.
    if (kind != VariantTheatre && g.output != nullptr) {
        clearWorldPixels(g.output, g.width, g.height, g.outputStride);
    }

    PF_Handle handle = out_data->sequence_data;
    auto *record = handle != nullptr
                       ? static_cast<SequenceRecord *>(in_data->utils->host_lock_handle(handle))
                       : nullptr;
    FrameAllocations f;
    memset(&f, 0, sizeof f);
    bool drawn = true;
    if (record != nullptr && !drawFrame(in_data, *record, cloth, settings, g, layers, f)) {
        drawn = false;
        // Nothing valid to draw: a host that shows the frame anyway shows the layer as it came,
        // without the cloth.
        if (g.output != nullptr && g.input != nullptr) {
            copyWorldPixels(g.output, g.outputStride, g.input, g.inputStride, g.width, g.height);
        }
    }
    releaseFrameImagesAndMesh(f);
    const PF_Err result = checkinTextureLayers(in_data, layers);
    if (handle != nullptr) in_data->utils->host_unlock_handle(handle);
    releaseSceneTextures(f.scene);
    pageTrimWhenAddressSpaceIsShort();
    // A frame without its cloth is an error, so that a batch render stops instead of writing
    // empty frames as if they were done; the host's own error, if any, comes first.
    if (result == PF_Err_NONE && !drawn) return PF_Err_OUT_OF_MEMORY;
    return result;
}
