// frei0r_frame_compare A B STEPS: exit 0 when every sample of the two pictures, read at 8 bits,
// differs by at most STEPS; otherwise one line saying how much and where, and exit 1.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/cli/ImageFiles.h"

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: frei0r_frame_compare A B STEPS\n");
        return 2;
    }
    try {
        using velumo::cli::to8;
        const auto a = velumo::cli::loadImage(argv[1]);
        const auto b = velumo::cli::loadImage(argv[2]);
        if (a.width != b.width || a.height != b.height) {
            std::printf("%s is %dx%d, %s is %dx%d\n", argv[1], a.width, a.height, argv[2], b.width,
                        b.height);
            return 1;
        }
        const int allowed = std::atoi(argv[3]);
        int worst = 0, over = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    const int d = std::abs(to8(a.pixel(x, y)[c]) - to8(b.pixel(x, y)[c]));
                    if (d > worst) worst = d;
                    if (d > allowed && over++ == 0) firstX = x, firstY = y;
                }
        if (over == 0) return 0;
        std::printf(
            "%s and %s: %d samples differ by more than %d (at most %d), the first at %d,%d\n",
            argv[1], argv[2], over, allowed, worst, firstX, firstY);
        return 1;
    } catch (const std::exception &error) {
        std::printf("%s\n", error.what());
        return 1;
    }
}
