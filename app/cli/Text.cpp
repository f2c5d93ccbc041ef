/*
 * Trims, splits, compares and parses text without regard to locale. Names are reduced to one key,
 * trimmed and lowercase, before they are compared or measured, while the number parsers trim and
 * then demand that the whole text be used. Functions that return string_view point into the
 * caller's text, which must outlive the result.
 */
#include "app/cli/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

namespace velumo::cli {

std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string lowercase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        // Only A to Z change, so the bytes of UTF-8 letters beyond ASCII pass through intact.
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

std::string nameKey(std::string_view name) {
    return lowercase(trim(name));
}

bool sameName(std::string_view a, std::string_view b) {
    return nameKey(a) == nameKey(b);
}

std::optional<double> parseNumber(std::string_view text) {
    text = trim(text);
    // from_chars takes a minus sign but not a plus, so the plus is removed here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so comparing `end` refuses "12px". It
    // also reads "inf" and "nan", which isfinite() turns away.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<long long> parseInteger(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Empty parts are kept: "a,,b" gives three, and an empty text gives one.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

int nameDistance(std::string_view a, std::string_view b) {
    std::string x = nameKey(a), y = nameKey(b);
    std::vector<int> row(y.size() + 1);
    std::iota(row.begin(), row.end(), 0);
    for (size_t i = 1; i <= x.size(); ++i) {
        // One row of the distance table is reused; `diagonal` saves the value from the previous
        // row, one column back, before it is overwritten.
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (size_t j = 1; j <= y.size(); ++j) {
            int above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] != y[j - 1])});
            diagonal = above;
        }
    }
    return row[y.size()];
}

std::optional<std::string> nearestName(std::string_view name,
                                       const std::vector<std::string> &candidates) {
    const std::string key = nameKey(name);
    std::optional<std::string> best;
    int bestDistance = 0;
    for (const auto &candidate : candidates) {
        int distance = nameDistance(key, candidate);
        // A name typed in part ("folding") is as good a hint as a near miss.
        if (!key.empty() && nameKey(candidate).find(key) != std::string::npos)
            distance = std::min(distance, 1);
        // The strict comparison leaves the earlier candidate in place on a tie.
        if (!best || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    // Longer names may differ more: 3 letters allow 2 edits, 12 allow 4.
    const int tolerance = std::max(2, static_cast<int>(key.size()) / 3);
    if (best && bestDistance <= tolerance) return best;
    return std::nullopt;
}

std::string quotedName(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

}  // namespace velumo::cli
