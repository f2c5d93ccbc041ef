// The child side of the comparison: draws the curtain with one renderer in this process, times
// it and writes the picture. Each case runs in a process of its own so that thread counts (set
// through the environment) and peak memory belong to that case alone.
#pragma once

#include <filesystem>
#include <ostream>

#include "RasterCase.h"

namespace compare {

constexpr int kFrameWidth = 1920, kFrameHeight = 1080;

// Prints "key value" lines that parseCaseReport reads back. Returns a process exit code.
int runCase(const RasterCase &rasterCase, int runs, const std::filesystem::path &png,
            std::ostream &report);

}  // namespace compare
