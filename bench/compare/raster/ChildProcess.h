// Runs a program with extra environment variables and collects what it prints.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace compare {

// Standard output of the program, or nothing when it could not start or exited with an error.
// Its standard error passes through.
std::optional<std::string> runAndCapture(
    const std::string &program, const std::vector<std::string> &arguments,
    const std::vector<std::pair<std::string, std::string>> &environment);

}  // namespace compare
