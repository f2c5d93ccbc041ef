// raster_case_llvmpipe: one case of the comparison drawn by llvmpipe through OSMesa.
#include "CaseRun.h"
#include "MesaRenderer.h"

int main(int argc, char **argv) {
    return compare::runCase(argc, argv, [](auto &mesh, auto &scene, int w, int h, int samples) {
        return std::make_unique<compare::MesaRenderer>(mesh, scene, w, h, samples);
    });
}
