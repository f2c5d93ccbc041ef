// raster_case_vexel: one case of the comparison drawn by Vexel3D. The library has no public
// switch for the size of its worker pool, so this program is built from the renderer's own objects
// and sets the pool's limit from VEXEL3D_THREADS (unset or 0: every thread). VEXEL3D_SHADOWS=0
// draws high quality without the cloth's shadow on itself, which llvmpipe's program does not draw.
// VEXEL3D_WIDE=0 keeps the row shader to four pixels a step, to weigh its eight-pixel path.
#include <cstdlib>

#include "CaseRun.h"
#include "Renderer.h"
#include "RowShader.h"
#include "VexelRenderer.h"

int main(int argc, char **argv) {
    const char *threads = std::getenv("VEXEL3D_THREADS");
    vexel3d::setThreadLimit(threads ? std::atoi(threads) : 0);
    const char *shadows = std::getenv("VEXEL3D_SHADOWS");
    vexel3d::setShadowsEnabled(!shadows || std::atoi(shadows) != 0);
    const char *wide = std::getenv("VEXEL3D_WIDE");
    vexel3d::setWideShading(!wide || std::atoi(wide) != 0);
    return compare::runCase(argc, argv, [](auto &mesh, auto &scene, int w, int h, int samples) {
        return std::make_unique<compare::VexelRenderer>(mesh, scene, w, h, samples);
    });
}
