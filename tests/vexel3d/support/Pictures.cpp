// vexel3d_pictures OUTDIR [WIDTH HEIGHT]: the default theatre frame in every mode, and a frame for
// each material map and for glass, as PNG files for a person to look at.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Scenes.h"

namespace {

// Gives the same value in 0 to 1 for the same lattice point on each run, so the pictures can be
// compared. The unsigned arithmetic wraps, which keeps negative coordinates and overflow well
// defined.
float hash(int x, int y) {
    unsigned h = unsigned(x) * 374761393u + unsigned(y) * 668265263u;
    // Folds the high bits down before the last multiplication, since only the low 16 bits are
    // kept.
    h = (h ^ (h >> 13)) * 1274126177u;
    return float(h & 0xFFFF) / 65535.0f;
}

// Smooth value noise of period `cell` texels.
float noise(float x, float y, float cell) {
    // Position in cells: x = 100 with cell 40 becomes 2.5, so ix = 2 and fx = 0.5. floor, unlike a
    // cast, also keeps fx within 0 to 1 for negative x.
    x /= cell, y /= cell;
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - ix, fy = y - iy;
    // Eases the weights so that their slope is zero at the cell borders, where plain linear
    // blending would show creases; 0.25 becomes 0.15625.
    fx = fx * fx * (3 - 2 * fx), fy = fy * fy * (3 - 2 * fy);
    float a = hash(ix, iy), b = hash(ix + 1, iy), c = hash(ix, iy + 1), d = hash(ix + 1, iy + 1);
    // Blends the four corners: weights of 0 and 0 leave a, and weights of 1 and 1 cancel down to
    // d.
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

// A failed write is reported and the remaining pictures are still made.
void save(const std::string &path, const vxtest::Image &image) {
    if (!vxtest::writePng(path, image)) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

}  // namespace

int main(int argc, char **argv) {
    std::string dir = argc > 1 ? argv[1] : ".";
    // The size counts only when both numbers are given; a width alone leaves 1920 by 1080.
    int w = argc > 3 ? std::atoi(argv[2]) : 1920, h = argc > 3 ? std::atoi(argv[3]) : 1080;
    // The order matters: the coarse pictures further down pick entries 4, 5 and 6 by position.
    const struct {
        uint8_t mode;
        const char *name;
    } modes[] = {{0, "rough"}, {1, "line"},    {2, "wire"},  {3, "flat"},
                 {6, "phong"}, {8, "patches"}, {9, "bezier"}};
    vxtest::Mesh mesh = vxtest::theatreMesh(w, h);
    vxtest::Image bg = vxtest::gradientBackground(w, h, false);
    const SceneMaterial velvetRed = vxtest::material(0.62f, 0.06f, 0.09f, 1.5f, 6.0f, 0.2f);
    for (auto m : modes)
        for (int q = 0; q < 2; ++q) {
            vxtest::Draw d;
            d.mode = m.mode;
            d.highQuality = q == 1;
            d.material = velvetRed;
            save(dir + "/" + m.name + (q ? "-hq" : "-lq") + ".png", vxtest::render(mesh, bg, d));
        }

    vxtest::Mesh textured = vxtest::theatreMesh(w, h, 40, 40, 0.06f, 5, true);
    vxtest::Texture velvet = vxtest::makeTexture(512, 512, false, [](int x, int y, float c[3]) {
        // The last term holds y at 0, so it varies with x alone and leaves streaks running down
        // the cloth.
        float pile = 0.75f + 0.25f * noise(float(x), float(y), 3) + 0.1f * noise(float(x), 0, 40);
        c[0] = 0.55f * pile, c[1] = 0.04f * pile, c[2] = 0.10f * pile;
    });
    vxtest::Texture lace = vxtest::makeTexture(256, 256, false, [](int x, int y, float c[3]) {
        // Tiles of 32 texels with the centre at 16: the ring lies between 7.5 and 12.5 texels from
        // it, and the threads fill the first two rows and columns.
        float fx = float(x % 32) - 16, fy = float(y % 32) - 16, r = std::sqrt(fx * fx + fy * fy);
        float ring = std::fabs(r - 10) < 2.5f ? 1.0f : 0.0f;
        float thread = (x % 32 < 2 || y % 32 < 2) ? 1.0f : 0.0f;
        c[0] = c[1] = c[2] = std::fmax(ring, thread);
    });
    vxtest::Texture torn = vxtest::makeTexture(512, 512, false, [](int x, int y, float c[3]) {
        // The weights add up to 1, so n stays within 0 to 1; the large cells shape the holes and
        // the small ones fray their edges.
        float n = noise(float(x), float(y), 40) * 0.7f + noise(float(x), float(y), 9) * 0.3f;
        c[0] = c[1] = c[2] = n > 0.42f ? 1.0f : 0.0f;
    });
    vxtest::Texture sky = vxtest::makeTexture(512, 256, false, [](int x, int y, float c[3]) {
        // Runs from 0 to 1 over the 256 rows; the ground begins at row 128, where t is about
        // 0.502.
        float t = float(y) / 255;  // top row looks up
        bool ground = t > 0.5f;
        float g = ground ? 0.25f + 0.2f * noise(float(x), float(y), 8) : 1 - t;
        c[0] = ground ? g * 0.8f : 0.35f + 0.6f * g;
        c[1] = ground ? g * 0.7f : 0.55f + 0.4f * g;
        c[2] = ground ? g * 0.6f : 0.95f;
        float sx = float(x) - 300, sy = float(y) - 60;
        // A white disc about 12 texels in radius, set last so that it replaces the sky colour.
        if (sx * sx + sy * sy < 150) c[0] = c[1] = c[2] = 1;
    });
    vxtest::Image footage = vxtest::blank(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool check = ((x / (w / 16)) + (y / (h / 9))) % 2 != 0;
            uint8_t *p = &footage.bytes[(size_t(y) * w + x) * 4];
            // Multiplies before dividing, as x / w alone would be zero in integers. Red climbs
            // from 30 to at most 209 and so fits a byte.
            p[0] = check ? 240 : uint8_t(30 + 180 * x / w);
            p[1] = check ? 230 : 60;
            p[2] = check ? 200 : uint8_t(200 - 150 * y / h);
            p[3] = 255;
        }

    struct MapScene {
        const char *name;
        int entry;
        const vxtest::Texture *texture;
        float amount;
        SceneMaterial material;
    } scenes[] = {
        {"map-velvet", 0, &velvet, 1.0f, vxtest::material(0.6f, 0.1f, 0.1f, 1.2f, 3.0f, 0.2f)},
        {"map-lace-bump", 2, &lace, 0.02f, vxtest::material(0.85f, 0.82f, 0.75f, 2.0f, 5, 0.2f)},
        {"map-torn-opacity", 1, &torn, 1.0f, velvetRed},
        {"map-chrome-reflection", 3, &sky, 0.8f, vxtest::material(0.5f, 0.5f, 0.55f, 4, 10, 0.1f)},
    };
    // A fresh Draw for each scene keeps one scene's map out of the next.
    for (const MapScene &s : scenes) {
        vxtest::Draw d;
        d.material = s.material;
        d.useMap(s.entry, s.texture, s.amount);
        save(dir + "/" + s.name + ".png", vxtest::render(textured, bg, d));
    }
    // A coarse 10 x 10 theatre: where the curved modes earn their keep.
    // Tilted back by 55 degrees about its middle, so that the folds' profile is the outline.
    vxtest::Mesh coarse = vxtest::sheetMesh(w, h, 10, 10, 0.3f, 2);
    const float tilt = 55 * 3.14159265f / 180, c = std::cos(tilt), sn = std::sin(tilt);
    for (MeshVertex &v : coarse.vertices) {
        // Turns about the plane z = w / 5, which is taken off here and added back below. Both old
        // values are copied first, since each new coordinate needs both.
        float y = v.y * 0.6f, z = v.z - float(w) / 5;
        v.y = y * c - z * sn, v.z = y * sn + z * c + float(w) / 5;
        // Normals are directions, so they turn by the same angle without the shift.
        float ny = v.ny * c - v.nz * sn, nz = v.ny * sn + v.nz * c;
        v.ny = ny, v.nz = nz;
    }
    for (auto m : {modes[4], modes[5], modes[6]}) {
        vxtest::Draw d;
        d.mode = m.mode;
        d.material = velvetRed;
        save(dir + "/coarse-" + m.name + ".png", vxtest::render(coarse, bg, d));
    }
    // Drawn over the checked footage, whose straight edges make any bending of the background easy
    // to see. The transparency is stored negated, hence -0.85.
    vxtest::Draw glass;
    glass.material = vxtest::material(0.7f, 0.8f, 0.9f, 3, 8, 0.1f, -0.85f);
    glass.glass.enabled = 1;
    glass.glass.refraction = -5;
    glass.glass.opticalCoefficient = 1.5f;
    glass.glass.aberration = 20;
    save(dir + "/glass.png",
         vxtest::render(vxtest::theatreMesh(w, h, 40, 40, 0.12f, 5), footage, glass));
    return 0;
}
