// Small text helpers shared by the option, value and preset parsers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velumo::cli {

std::string_view trim(std::string_view text);
std::string lowercase(std::string_view text);
// How control, variant and choice names are compared: without surrounding blanks, any case.
std::string nameKey(std::string_view name);
bool sameName(std::string_view a, std::string_view b);

// The whole text as a number (no trailing characters, no locale); nullopt otherwise.
std::optional<double> parseNumber(std::string_view text);
std::optional<long long> parseInteger(std::string_view text);

std::vector<std::string_view> split(std::string_view text, char separator);

// Levenshtein distance of the name keys, for "did you mean" suggestions.
int nameDistance(std::string_view a, std::string_view b);
// The candidate nearest to `name`, when it is near enough to be a plausible typo.
std::optional<std::string> nearestName(std::string_view name,
                                       const std::vector<std::string> &candidates);

// A name as the person typed or as declared, quoted so trailing blanks stay visible.
std::string quotedName(std::string_view name);

}  // namespace velumo::cli
