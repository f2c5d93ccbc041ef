// Scenes for the rasteriser's tests, benchmarks and pictures: meshes laid out the way the cloth's
// mesh builder hands them over, records filled the way the render driver fills them, and a draw
// through the exported functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vexel3d/include/Vexel3D.h"

namespace vxtest {

// The small frame most tests draw in, and the depth its picture plane lies at.
constexpr int kW = 200, kH = 100;
constexpr float kPlane = kW / 5.0f;

struct Mesh {
    std::vector<MeshVertex> vertices;
    std::vector<MeshTriangle> triangles;
};

// Two columns x rows half sheets placed at "Scale" 100 for a width x height frame, sheet 2 half a
// unit deeper, rippled by `amplitude` simulation units in `folds` waves across each sheet.
Mesh theatreMesh(int width, int height, int columns = 40, int rows = 40, float amplitude = 0.06f,
                 float folds = 5, bool textured = false);

// One sheet over the whole frame (the tableau and drape layout), rippled the same way.
Mesh sheetMesh(int width, int height, int columns, int rows, float amplitude, float folds,
               bool textured = false);

// An axis-aligned rectangle of two triangles at depth z, in vertex coordinates (pixels from the
// centre), wound as the mesh builder winds a front face, normals into the picture.
Mesh rectangle(float x0, float y0, float x1, float y1, float z);

void append(Mesh &to, const Mesh &from);

SceneMaterial material(float r, float g, float b, float shininess = 1.5f, float shineStrength = 0,
                       float selfIllumination = 0.25f, float transparency = 0);
SceneLight defaultLight();

struct Image {
    int width = 0, height = 0;
    bool deep = false;
    std::vector<uint8_t> bytes;   // 8-bit channels
    std::vector<uint16_t> words;  // 16-bit channels
    // Channel c of pixel (x, y) scaled to 0..1.
    float at(int x, int y, int c) const;
    int alpha8(int x, int y) const { return int(at(x, y, 3) * 255 + 0.5f); }
};

// A vertical ramp, opaque: a background that makes mistakes in the copy visible.
Image gradientBackground(int width, int height, bool deep);
Image blank(int width, int height, bool deep);

// A texture as the plug-ins pack it: blue, green, red, alpha.
struct Texture {
    int width = 0, height = 0;
    bool deep = false;
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> words;
};

// texel(x, y) gives red, green, blue in [0, 1]; alpha is opaque.
template <class F>
Texture makeTexture(int width, int height, bool deep, F &&texel) {
    Texture t;
    t.width = width, t.height = height, t.deep = deep;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float rgb[3];
            texel(x, y, rgb);
            float bgra[4] = {rgb[2], rgb[1], rgb[0], 1};
            for (float c : bgra) {
                // The 8-bit value first, so that both depths hold the same picture.
                int v8 = int(c * 255 + 0.5f);
                if (deep)
                    t.words.push_back(uint16_t((v8 * 32768 + 127) / 255));
                else
                    t.bytes.push_back(uint8_t(v8));
            }
        }
    return t;
}

struct Draw {
    uint8_t mode = VX_MODE_PHONG;
    bool highQuality = true;
    bool doubleSided = true;
    bool sort = true;
    SceneMaterial material = vxtest::material(0.6f, 0.1f, 0.12f);
    SceneLight light = defaultLight();
    const Texture *maps[4] = {nullptr, nullptr, nullptr,
                              nullptr};  // colour, opacity, bump, reflect
    GlassSettings glass{};

    // Puts `t` in texture entry `entry` and names its map slot, as the render driver does.
    void useMap(int entry, const Texture *t, float amount);
};

// Draws `mesh` over `background` through the exported functions, as a plug-in does.
Image render(const Mesh &mesh, const Image &background, const Draw &draw);

// Coverage of a picture in pixels: its alpha summed.
double alphaSum(const Image &image);

// Largest difference between two pictures of the same size, in 8-bit steps.
int maxStepDifference(const Image &a, const Image &b);

bool writePng(const std::string &path, const Image &image);

}  // namespace vxtest
