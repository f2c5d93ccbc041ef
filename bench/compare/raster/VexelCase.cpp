// raster_case_vexel: one case of the comparison drawn by Vexel3D.
#include "CaseRun.h"
#include "VexelRenderer.h"

int main(int argc, char **argv) {
    return compare::runCase(argc, argv, [](auto &mesh, auto &scene, int w, int h, int samples) {
        return std::make_unique<compare::VexelRenderer>(mesh, scene, w, h, samples);
    });
}
