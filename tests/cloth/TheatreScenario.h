// The fixed scenario that both targets must simulate alike: the theatre with its default controls
// (self-intersection on), 40 steps from the placed cloth, and the golden file of its result.
#pragma once

#include <string>
#include <vector>

// x, y, z of every node of `current` after the scenario, node by node.
std::vector<float> runTheatreScenario();

bool writeGoldenPositions(const std::string &path, const std::vector<float> &positions);
// False when the file is missing or malformed.
bool readGoldenPositions(const std::string &path, std::vector<float> &positions);

inline constexpr const char *kTheatreGoldenFile = "golden/cloth-theatre-40-steps.txt";
