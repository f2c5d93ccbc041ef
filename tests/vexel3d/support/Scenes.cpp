/*
 * Builds meshes, a material, a light and pictures for the tests, and runs a draw through the
 * rasteriser's exported functions. The cloth meshes come from addSheet, which appends to a mesh,
 * so two sheets can share one. A test fills a Draw, attaches textures with useMap and calls
 * render, which sorts a copy of the mesh and rasterises into a fresh Image. alphaSum and
 * maxStepDifference then measure pictures through Image::at, which hides the channel depth.
 */
#include "Scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vxtest {
namespace {

// Side of the square sheet area in simulation units. The divisor 5 in theatreMesh and sheetMesh
// must match it for the mesh to fill the frame.
constexpr float kExtent = 5.0f;
constexpr float kPi = 3.14159265f;

// One sheet of the grid: x from x0 to x1 and y over the full height in simulation units.
void addSheet(Mesh &m, int columns, int rows, float x0, float x1, float z0, float sx, float sy,
              float amplitude, float folds, bool textured, float u0, float uSpan) {
    // Triangle indices count from the start of the whole mesh, so a second sheet must begin after
    // the vertices already there.
    int first = int(m.vertices.size());
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            // Needs at least two columns, and two rows below, or the division is by zero.
            float fx = float(j) / float(columns - 1);
            float x = x0 + (x1 - x0) * fx;
            float y = kExtent / 2 - float(i) * kExtent / float(rows - 1);
            float phase = 2 * kPi * folds * fx;
            float z = z0 + amplitude * std::sin(phase);
            // Derivative of z by x, taken in simulation units. It still holds after scaling
            // because x and z both grow by sx.
            float slope = amplitude * 2 * kPi * folds / (x1 - x0) * std::cos(phase);
            MeshVertex v{};
            v.x = x * sx;
            v.y = y * sy;
            v.z = z * sx;
            if (textured) {
                v.textured = 1;
                // Dividing by columns stops u one step short: 40 columns from 0.01 with span 0.5
                // end at 0.01 + 0.5 * 39 / 40 = 0.4975.
                v.u = u0 + uSpan * float(j) / float(columns);
                v.v = 0.99f - float(i) / float(rows);
            }
            // Normal of z = f(x), pointing into the picture (+z) as the mesh builder's do.
            float len = std::sqrt(slope * slope + 1);
            v.normalCount = 1;
            v.nx = -slope / len;
            v.ny = 0;
            v.nz = 1 / len;
            m.vertices.push_back(v);
        }
    for (int i = 0; i + 1 < rows; ++i)
        for (int j = 0; j + 1 < columns; ++j) {
            int n = first + i * columns + j;
            // Both halves of a cell wind the same way, and two columns give rectangle's {0, 2, 1}
            // and {1, 2, 3}.
            m.triangles.push_back({n, n + columns, n + 1, 0, 0});
            m.triangles.push_back({n + 1, n + columns, n + 1 + columns, 0, 0});
        }
}

}  // namespace

Mesh theatreMesh(int width, int height, int columns, int rows, float amplitude, float folds,
                 bool textured) {
    Mesh m;
    // Simulation x from -2.5 to 2.5 becomes -100 to 100 in a frame 200 wide, and depth 1 becomes
    // 40.
    float sx = float(width) / 5, sy = float(height) / 5;
    addSheet(m, columns, rows, -kExtent / 2, 0, 1.0f, sx, sy, amplitude, folds, textured, 0.01f,
             0.5f);
    addSheet(m, columns, rows, 0, kExtent / 2, 1.5f, sx, sy, amplitude, folds, textured, 0.5f,
             0.5f);
    return m;
}

Mesh sheetMesh(int width, int height, int columns, int rows, float amplitude, float folds,
               bool textured) {
    Mesh m;
    addSheet(m, columns, rows, -kExtent / 2, kExtent / 2, 1.0f, float(width) / 5, float(height) / 5,
             amplitude, folds, textured, 0.01f, 1.0f);
    return m;
}

Mesh rectangle(float x0, float y0, float x1, float y1, float z) {
    Mesh m;
    // Corner order as the mesh builder's grid: row 0 at the bottom (larger y).
    float xs[4] = {x0, x1, x0, x1}, ys[4] = {y1, y1, y0, y0};
    for (int k = 0; k < 4; ++k) {
        MeshVertex v{};
        v.x = xs[k];
        v.y = ys[k];
        v.z = z;
        v.normalCount = 1;
        v.nz = 1;
        v.textured = 1;
        v.u = k % 2 ? 0.99f : 0.01f;
        v.v = k < 2 ? 0.99f : 0.01f;
        m.vertices.push_back(v);
    }
    m.triangles.push_back({0, 2, 1, 0, 0});
    m.triangles.push_back({1, 2, 3, 0, 0});
    return m;
}

void append(Mesh &to, const Mesh &from) {
    int offset = int(to.vertices.size());
    to.vertices.insert(to.vertices.end(), from.vertices.begin(), from.vertices.end());
    for (MeshTriangle t : from.triangles) {
        t.a += offset, t.b += offset, t.c += offset;
        to.triangles.push_back(t);
    }
}

SceneMaterial material(float r, float g, float b, float shininess, float shineStrength,
                       float selfIllumination, float transparency) {
    SceneMaterial m;
    std::memset(&m, 0, sizeof m);
    std::strcpy(m.name, "Material#0");
    m.diffuse[0] = r, m.diffuse[1] = g, m.diffuse[2] = b;
    m.specular[0] = m.specular[1] = m.specular[2] = 1;
    m.shininess = shininess;
    m.shineStrength = shineStrength;
    m.selfIllumination = selfIllumination;
    m.transparency = transparency;
    return m;
}

SceneLight defaultLight() {
    SceneLight l;
    std::memset(&l, 0, sizeof l);
    std::strcpy(l.name, "LightOne");
    // 2000 units out at 45 degrees between x and z: both come to about 1414, with y left at 0.
    float r = std::cos(45 * kPi / 180) * 2000;
    l.position[0] = r;
    l.position[2] = std::sin(45 * kPi / 180) * 2000;
    l.color[0] = l.color[1] = l.color[2] = 1;
    l.intensity = 1;
    return l;
}

void Draw::useMap(int entry, const Texture *t, float amount) {
    static const int slots[4] = {VX_MAP_TEXTURE, VX_MAP_OPACITY, VX_MAP_BUMP, VX_MAP_REFLECT};
    static const char *names[4] = {"Texture", "Opacity", "Bump", "Reflect"};
    // Keeps only the pointer, so the texture must outlive the draw. The entry, 0 to 3, indexes the
    // textures in render, while slots gives the matching place in the material.
    maps[entry] = t;
    MaterialMap &m = material.maps[slots[entry]];
    std::memset(&m, 0, sizeof m);
    // A null texture leaves the slot zeroed, which undoes an earlier useMap.
    if (!t) return;
    std::strcpy(m.name, names[entry]);
    m.amount = amount;
    m.uScale = m.vScale = 1;
}

float Image::at(int x, int y, int c) const {
    size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c);
    // Full scale of a 16-bit channel is 32768, not 65535.
    return deep ? float(words[i]) / 32768.0f : float(bytes[i]) / 255.0f;
}

double alphaSum(const Image &image) {
    double s = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) s += image.at(x, y, 3);
    return s;
}

int maxStepDifference(const Image &a, const Image &b) {
    // Rounding both to 8-bit steps first lets pictures of different depths be compared.
    int worst = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(int(a.at(x, y, c) * 255 + 0.5f) -
                                                 int(b.at(x, y, c) * 255 + 0.5f)));
    return worst;
}

Image blank(int width, int height, bool deep) {
    Image im;
    im.width = width, im.height = height, im.deep = deep;
    if (deep)
        im.words.assign(size_t(width) * size_t(height) * 4, 0);
    else
        im.bytes.assign(size_t(width) * size_t(height) * 4, 0);
    return im;
}

Image gradientBackground(int width, int height, bool deep) {
    Image im = blank(width, height, deep);
    // The max calls below keep a picture one pixel wide or high from dividing by zero.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // An 8-bit value first, so that the 16-bit picture is the same one.
            int v8[4] = {20 + 60 * y / std::max(height - 1, 1), 40,
                         70 + 100 * x / std::max(width - 1, 1), 255};
            for (int c = 0; c < 4; ++c) {
                // At 16 bits, 255 becomes (255 * 32768 + 127) / 255 = 32768, exactly full scale,
                // and 40 becomes 5140, which still rounds back to 40.
                size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c);
                if (deep)
                    im.words[i] = uint16_t((v8[c] * 32768 + 127) / 255);
                else
                    im.bytes[i] = uint8_t(v8[c]);
            }
        }
    return im;
}

Image render(const Mesh &mesh, const Image &background, const Draw &d) {
    Image out = blank(background.width, background.height, background.deep);
    // __Sort works on the arrays it is given, so a copy keeps the caller's mesh as it was.
    Mesh m = mesh;
    __SetQuality(d.highQuality ? 1 : 0);
    __SetDrawMode(d.mode);
    __SetDeep(background.deep ? 1 : 0);
    __SetUseMultyRefract(0);
    __SetDubleSide(d.doubleSided ? 1 : 0);
    if (d.sort && __GetDrawMode() != 0)
        __Sort(int32_t(m.triangles.size()), m.triangles.data(), m.vertices.data());
    SceneTexture textures[4];
    std::memset(textures, 0, sizeof textures);
    for (int k = 0; k < 4; ++k) {
        const Texture *t = d.maps[k];
        if (!t) continue;
        textures[k].present = 1;
        textures[k].width = t->width;
        textures[k].height = t->height;
        textures[k].pixels = t->deep ? static_cast<const void *>(t->words.data()) : t->bytes.data();
        textures[k].deep = t->deep;
    }
    GlassSettings glass = d.glass;
    void *target = background.deep ? static_cast<void *>(out.words.data()) : out.bytes.data();
    const void *bg = background.deep ? static_cast<const void *>(background.words.data())
                                     : background.bytes.data();
    // Half the width and height are passed as the centre that vertex coordinates are measured
    // from. The 4 * width is a row's length in channels, the same at both depths.
    __RasterScene(target, bg, out.width, out.height, 4 * out.width, int32_t(m.vertices.size()),
                  int32_t(m.triangles.size()), m.triangles.data(), m.vertices.data(), out.width / 2,
                  out.height / 2, 1, &d.material, textures, 1, &d.light, &glass);
    return out;
}

}  // namespace vxtest
