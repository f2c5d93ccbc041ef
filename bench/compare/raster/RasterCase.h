// One measured case of the comparison: which renderer, how many samples, how many threads, and
// whether the scene has its colour texture.
#pragma once

#include <string>

namespace compare {

enum class Renderer { Vexel, Llvmpipe };

struct RasterCase {
    Renderer renderer = Renderer::Vexel;
    int samples = 1;  // 1 or 4
    int threads = 1;
    bool textured = true;
    // Short label used in figure names and file names, e.g. "4x_16t".
    std::string label() const {
        return std::to_string(samples) + "x_" + std::to_string(threads) + "t";
    }
    const char *rendererName() const { return renderer == Renderer::Vexel ? "vexel" : "llvmpipe"; }
    // Prefix of the figures and files of the scene: the textured one is the plain name.
    const char *sceneName() const { return textured ? "" : "untextured_"; }
};

// What one case measured, in its own process.
struct CaseResult {
    double medianMs = 0;
    double minMs = 0;
    double cpuMs = 0;     // processor time of all the process's threads per frame
    double firstMs = 0;   // the first frame, with whatever setup the renderer defers to it
    long baselineKb = 0;  // peak resident memory with the scene built, before the renderer
    long setupKb = 0;     // ... and with the renderer made, before its first frame
    long peakKb = 0;      // peak resident memory of the whole process
};

}  // namespace compare
