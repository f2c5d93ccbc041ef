// File names with a frame number: the last run of '#' in the file name is the number, zero-padded
// to its length ("out/curtain.####.png", frame 12: "out/curtain.0012.png"); printf's "%04d" and
// "%d" are taken as well, as other programs write them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velumo::cli {

bool hasFrameField(const std::string &pattern);
std::filesystem::path framePath(const std::string &pattern, long long frame);

// The lowest and highest numbers of the files in the pattern's folder that match it (a number
// with at least the field's digits), or nullopt when there are none.
struct NumberSpan {
    long long first = 0, last = 0;
};
std::optional<NumberSpan> sequenceNumbers(const std::string &pattern);

}  // namespace velumo::cli
