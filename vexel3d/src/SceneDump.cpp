/*
 * Appends one draw's input to a binary file as a single record, or in builds without the test seam
 * just clears the sort count. The record is a fixed header followed by variable-length blocks.
 * Every count and byte size is settled before the first write, because a reader can find the
 * blocks only through the header. Missing input shows as a zero count or as a default block, so
 * the order of blocks stays the same.
 */
#include "SceneDump.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

namespace vexel3d {
namespace {
int sortCalls = 0;

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

}  // namespace

void sceneDumpNoteSort() {
    ++sortCalls;
}

#if !defined(VEXEL3D_TEST_SEAMS)
void sceneDumpWrite(const SceneInput &, int32_t, int32_t, const Modes &) {
    sortCalls = 0;
}
#else
namespace {
template <typename T>
std::span<const T> itemsOf(const T *items, int32_t count) {
    // A negative count must stop here: cast to size_t it would become an enormous length.
    if (items == nullptr || count <= 0) return {};
    return {items, static_cast<std::size_t>(count)};
}

template <typename T>
void writeItems(std::FILE *f, std::span<const T> items) {
    if (!items.empty()) std::fwrite(items.data(), sizeof(T), items.size(), f);
}

// Bytes of pixels that follow for one slot, four channels per texel: 64 x 32 takes 8192, or 16384
// when deep. 0 means that none follow.
uint32_t textureBytes(const SceneTexture &t) {
    if (t.present == 0 || t.pixels == nullptr || t.width <= 0 || t.height <= 0) return 0;
    return static_cast<uint32_t>(std::size_t(t.width) * std::size_t(t.height) * 4 *
                                 (t.deep != 0 ? 2 : 1));
}
}  // namespace

void sceneDumpWrite(const SceneInput &scene, int32_t materialCount, int32_t lightCount,
                    const Modes &modes) {
    SceneDumpHeader h{};
    // Taken and cleared ahead of the early returns, so that calls made while no file is named
    // don't add to a later record.
    h.sortCalls = sortCalls;
    sortCalls = 0;
    const char *path = std::getenv("VEXEL3D_SCENE_DUMP");
    if (path == nullptr || *path == '\0') return;
    // Append mode keeps the records of earlier draws; the closer runs on every way out.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "ab"));
    if (!file) return;

    const auto materials = itemsOf(scene.material, materialCount);
    const auto lights = itemsOf(scene.light, lightCount);
    std::memcpy(h.magic, kSceneDumpMagic, sizeof h.magic);
    h.version = kSceneDumpVersion;
    h.quality = modes.highQuality, h.drawMode = modes.drawMode, h.deep = modes.deep;
    h.multipleRefraction = modes.multipleRefraction, h.doubleSided = modes.doubleSided;
    h.width = scene.width, h.height = scene.height, h.rowLength = scene.rowLength;
    h.vertexCount = static_cast<int32_t>(scene.vertices.size());
    h.triangleCount = static_cast<int32_t>(scene.triangles.size());
    h.centreX = scene.centreX, h.centreY = scene.centreY;
    h.materialCount = static_cast<int32_t>(materials.size());
    h.lightCount = static_cast<int32_t>(lights.size());
    // Zeroed copies, so that a null texture list still yields a full block of descriptors. Their
    // pixel pointers are written as they stand and mean nothing to a reader, who must go by
    // textureBytes.
    SceneTexture textures[VX_TEX_SLOTS] = {};
    for (int i = 0; i < VX_TEX_SLOTS; ++i) {
        if (scene.textures != nullptr) textures[i] = scene.textures[i];
        h.textureBytes[i] = textureBytes(textures[i]);
    }
    // Both images or neither: the one size in the header serves for both. rowLength counts channel
    // values, not pixels: 100 rows of 400 take 40000 bytes, or 80000 when deep.
    const bool images = scene.target != nullptr && scene.background != nullptr &&
                        scene.height > 0 && scene.rowLength > 0;
    h.imageBytes = images ? static_cast<uint32_t>(std::size_t(scene.height) *
                                                  std::size_t(scene.rowLength) * (h.deep ? 2 : 1))
                          : 0;

    std::FILE *f = file.get();
    std::fwrite(&h, sizeof h, 1, f);
    writeItems(f, scene.triangles);
    writeItems(f, scene.vertices);
    writeItems(f, materials);
    std::fwrite(textures, sizeof textures, 1, f);
    for (int i = 0; i < VX_TEX_SLOTS; ++i) {
        if (h.textureBytes[i] != 0) std::fwrite(textures[i].pixels, 1, h.textureBytes[i], f);
    }
    writeItems(f, lights);
    const GlassSettings glass = scene.glass != nullptr ? *scene.glass : GlassSettings{};
    std::fwrite(&glass, sizeof glass, 1, f);
    if (images) {
        std::fwrite(scene.target, 1, h.imageBytes, f);
        std::fwrite(scene.background, 1, h.imageBytes, f);
    }
}

#endif

}  // namespace vexel3d
