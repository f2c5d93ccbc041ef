// Renders frames of each plug-in through `main` to PNG files, for a person to look at:
//   render_pictures [folder] [width height]
// Theatre with a velvet texture and the default motion, tableau gathering, drape in the wind.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/render/RenderHarness.h"
#include "tests/vexel3d/support/Scenes.h"

namespace {
using namespace velumo;

// Plays each plug-in from frame 0 to 60 and saves four of the frames as PNG files. For each kind,
// main builds a harness, paints the stage as its input, gives the cloth a texture or a colour, and
// renders the frames in order, because the cloth's state carries over from one frame to the next.
// This function turns the finished output into the red, green, blue, alpha bytes that the PNG
// writer takes, and it reads 8-bit worlds only.
vxtest::Image pictureOf(const World &w) {
    vxtest::Image image;
    image.width = w.width();
    image.height = w.height();
    for (int y = 0; y < w.height(); ++y) {
        for (int x = 0; x < w.width(); ++x) {
            const PF_Pixel p = w.pixel8(x, y);
            image.bytes.insert(image.bytes.end(), {p.red, p.green, p.blue, p.alpha});
        }
    }
    return image;
}

// Fine vertical ribs of red velvet with a gold band at the bottom.
void velvet(World &w) {
    for (int y = 0; y < w.height(); ++y) {
        for (int x = 0; x < w.width(); ++x) {
            // At 256 rows the limit is 230, so the band fills the last 25 rows.
            const bool band = y > w.height() * 9 / 10;
            // Ribs are two columns wide, with red alternating between 150 and 170.
            const int rib = (x / 2) % 2 ? 20 : 0;
            w.pixel8(x, y) = band ? PF_Pixel{255, 200, 160, 40}
                                  : PF_Pixel{255, static_cast<A_u_char>(150 + rib), 10, 20};
        }
    }
}

// A dark stage with a lit floor.
void stage(World &w) {
    for (int y = 0; y < w.height(); ++y) {
        // Runs from 20 at the top to 79 in the last of 360 rows; blue, 10 higher, still fits a
        // byte.
        const auto v = static_cast<A_u_char>(20 + 60 * y / w.height());
        for (int x = 0; x < w.width(); ++x)
            w.pixel8(x, y) = PF_Pixel{255, v, v, static_cast<A_u_char>(v + 10)};
    }
}
}  // namespace

int main(int argc, char **argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    // Both sizes must be given; a width alone is ignored and 640 x 360 is used.
    const int width = argc > 3 ? std::atoi(argv[2]) : 640;
    const int height = argc > 3 ? std::atoi(argv[3]) : 360;
    const int shots[] = {0, 10, 30, 60};
    for (PluginKind kind : kAllPluginKinds) {
        test::RenderHarness h(kind, width, height);
        h.set(h.ix.meshSizeX, 40);
        h.set(h.ix.meshSizeY, 40);
        stage(h.input);
        World texture(256, 256, BitDepth::Eight);
        velvet(texture);
        if (kind == PluginKind::Theatre) {
            // The provider holds references to the texture and the harness, so both must live
            // through the renders below.
            h.host->setLayerProvider(
                [&](PF_ParamIndex index, double) -> std::optional<PF_LayerDef> {
                    if (index == h.ix.texture) return texture.layer();
                    return std::nullopt;
                });
        } else {
            h.set(h.ix.diffuse, 0);
            ParamValue c;
            c.color =
                kind == PluginKind::Tableau ? PF_Pixel{0, 40, 90, 200} : PF_Pixel{0, 220, 210, 190};
            h.host->setValue(h.ix.diffuse, c);
        }
        if (kind == PluginKind::Tableau) h.setFixed(h.ix.foldingSpeed, 5);
        for (int frame = 0, shot = 0; frame <= shots[3]; ++frame) {
            h.renderDumps(frame);
            // The shots must ascend, since only the next one is compared. After frame 60 the index
            // is 4, but the loop ends before it is read.
            if (frame != shots[shot]) continue;
            const std::string path = folder + "/" + std::string(pluginKindName(kind)) + "-" +
                                     std::to_string(frame) + ".png";
            if (!vxtest::writePng(path, pictureOf(h.output))) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s\n", path.c_str());
            ++shot;
        }
    }
    return 0;
}
