// The attribute table at the start of an OpenEXR file, walked before the file reaches the
// library: the library sizes each attribute's value from the length the file claims, so a few
// hundred damaged bytes could otherwise make it ask for gigabytes.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace velumo::cli {

// True when `bytes` begin with the OpenEXR magic number.
bool looksLikeExr(std::span<const std::byte> bytes);

// Throws an input error naming `source` unless every header of the OpenEXR file in `bytes` ends
// within the file, each attribute's value no longer than the bytes that follow it.
void checkExrHeaders(std::span<const std::byte> bytes, const std::string &source);

}  // namespace velumo::cli
