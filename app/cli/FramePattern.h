// File names with a frame number: the last run of '#' is the number, zero-padded to its length
// ("out/curtain.####.png", frame 12: "out/curtain.0012.png").
#pragma once

#include <filesystem>
#include <string>

namespace velumo::cli {

bool hasFrameField(const std::string &pattern);
std::filesystem::path framePath(const std::string &pattern, long long frame);

}  // namespace velumo::cli
