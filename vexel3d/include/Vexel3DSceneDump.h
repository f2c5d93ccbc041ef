// A record of what one __RasterScene call received, for tests. In test builds of the library
// (VEXEL3D_TEST_SEAMS) with the environment variable VEXEL3D_SCENE_DUMP=path set, every call
// appends one record to that file (the variable is read on every call); shipped builds read
// nothing. Layout, native byte order and record sizes of the
// library's platform:
//
//   SceneDumpHeader
//   triangleCount MeshTriangle, vertexCount MeshVertex, materialCount SceneMaterial,
//   4 SceneTexture (pixel pointers as the caller gave them), the pixels of each texture entry
//   (textureBytes[i] bytes each), lightCount SceneLight, 1 GlassSettings, the target image as it
//   was on entry and the background image (imageBytes each).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Vexel3D.h"

struct SceneDumpHeader {
    char magic[8];  // "VXSCENE"
    uint32_t version;
    // The process-wide modes at the call, and __Sort calls since the previous __RasterScene.
    int32_t quality, drawMode, deep, multipleRefraction, doubleSided, sortCalls;
    // The call's scalar arguments.
    int32_t width, height, rowLength, vertexCount, triangleCount, centreX, centreY;
    int32_t materialCount, lightCount;
    uint32_t textureBytes[VX_TEX_SLOTS];
    uint32_t imageBytes;
};

inline constexpr char kSceneDumpMagic[8] = "VXSCENE";
inline constexpr uint32_t kSceneDumpVersion = 1;

struct SceneDump {
    SceneDumpHeader header{};
    std::vector<MeshTriangle> triangles;
    std::vector<MeshVertex> vertices;
    std::vector<SceneMaterial> materials;
    std::array<SceneTexture, VX_TEX_SLOTS> textures{};
    std::array<std::vector<uint8_t>, VX_TEX_SLOTS> texturePixels;
    std::vector<SceneLight> lights;
    GlassSettings glass{};
    std::vector<uint8_t> target;  // on entry
    std::vector<uint8_t> background;
};

// Every record of a dump file in order; reading stops at the first incomplete or foreign record.
inline std::vector<SceneDump> readSceneDumps(const std::filesystem::path &path) {
    std::vector<SceneDump> dumps;
    std::ifstream in(path, std::ios::binary);
    auto read = [&in](void *to, std::size_t bytes) {
        return static_cast<bool>(
            in.read(static_cast<char *>(to), static_cast<std::streamsize>(bytes)));
    };
    auto readVector = [&read]<typename T>(std::vector<T> &v, std::size_t count) {
        v.resize(count);
        return count == 0 || read(v.data(), count * sizeof(T));
    };
    for (;;) {
        SceneDump d;
        if (!read(&d.header, sizeof d.header)) break;
        const SceneDumpHeader &h = d.header;
        if (std::memcmp(h.magic, kSceneDumpMagic, sizeof h.magic) != 0 ||
            h.version != kSceneDumpVersion || h.vertexCount < 0 || h.triangleCount < 0 ||
            h.materialCount < 0 || h.lightCount < 0) {
            break;
        }
        bool ok = readVector(d.triangles, static_cast<std::size_t>(h.triangleCount)) &&
                  readVector(d.vertices, static_cast<std::size_t>(h.vertexCount)) &&
                  readVector(d.materials, static_cast<std::size_t>(h.materialCount)) &&
                  read(d.textures.data(), sizeof d.textures);
        for (int i = 0; ok && i < VX_TEX_SLOTS; ++i) {
            ok = readVector(d.texturePixels[i], h.textureBytes[i]);
        }
        ok = ok && readVector(d.lights, static_cast<std::size_t>(h.lightCount)) &&
             read(&d.glass, sizeof d.glass) && readVector(d.target, h.imageBytes) &&
             readVector(d.background, h.imageBytes);
        if (!ok) break;
        dumps.push_back(std::move(d));
    }
    return dumps;
}
