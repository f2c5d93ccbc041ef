// vexel3d_pictures OUTDIR [WIDTH HEIGHT]: the default theatre frame in every mode, as PNG files.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Scenes.h"

int main(int argc, char **argv) {
    std::string dir = argc > 1 ? argv[1] : ".";
    int w = argc > 3 ? std::atoi(argv[2]) : 1920, h = argc > 3 ? std::atoi(argv[3]) : 1080;
    const struct {
        uint8_t mode;
        const char *name;
    } modes[] = {{0, "rough"}, {1, "line"},    {2, "wire"},  {3, "flat"},
                 {6, "phong"}, {8, "patches"}, {9, "bezier"}};
    vxtest::Mesh mesh = vxtest::theatreMesh(w, h);
    vxtest::Image bg = vxtest::gradientBackground(w, h, false);
    for (auto m : modes) {
        for (int q = 0; q < 2; ++q) {
            vxtest::Draw d;
            d.mode = m.mode;
            d.highQuality = q == 1;
            d.material = vxtest::material(0.62f, 0.06f, 0.09f, 1.5f, 6.0f, 0.2f);
            vxtest::Image out = vxtest::render(mesh, bg, d);
            std::string path = dir + "/" + m.name + (q ? "-hq" : "-lq") + ".png";
            if (!vxtest::writePng(path, out))
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
        }
    }
    return 0;
}
