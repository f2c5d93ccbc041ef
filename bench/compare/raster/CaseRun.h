// The renderer's side of the comparison: one process per case draws the curtain with one
// renderer, times it and writes the picture. Thread counts (set through the environment) and peak
// memory then belong to that case alone, and each process loads only its own renderer.
//
//   raster_case_<renderer> MESHFILE SAMPLES RUNS PNG TEXTURED(0 or 1)
// prints "key value" lines: median_ms, min_ms, cpu_ms, first_ms, baseline_kb,
// setup_kb (with the renderer made, before its first frame), peak_kb.
#pragma once

#include <functional>
#include <memory>

#include "CurtainMesh.h"
#include "CurtainScene.h"
#include "SceneRenderer.h"

namespace compare {

constexpr int kFrameWidth = 1920, kFrameHeight = 1080;

using RendererFactory = std::function<std::unique_ptr<SceneRenderer>(
    const CurtainMesh &, const CurtainScene &, int width, int height, int samples)>;

// The whole program of one case; returns its exit code.
int runCase(int argc, char **argv, const RendererFactory &makeRenderer);

}  // namespace compare
