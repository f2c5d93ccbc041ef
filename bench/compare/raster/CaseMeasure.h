// The comparison's side of a case: runs the renderer's case program with its thread count in the
// environment and reads back what it measured.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "RasterCase.h"

namespace compare {

// Nothing when the program failed. The program lies beside the running one.
std::optional<CaseResult> measureCase(const RasterCase &c, const std::filesystem::path &meshFile,
                                      int runs, const std::filesystem::path &picture);

// One case over all its rounds: median times, the largest memory.
CaseResult combineRounds(const std::vector<CaseResult> &rounds);

}  // namespace compare
