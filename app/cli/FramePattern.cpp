/*
 * Finds the frame number field in a file name and uses it both ways: framePath writes a number
 * into it, and sequenceNumbers scans the folder for files that fit and keeps their lowest and
 * highest numbers. Both rest on findField, as hasFrameField does, so they agree on which part of a
 * name is the field.
 */
#include "app/cli/FramePattern.h"

#include <cctype>
#include <cstdio>
#include <system_error>

namespace velumo::cli {

namespace {

// Where the number goes in a file name, and its least width.
struct Field {
    size_t at = 0, length = 0;
    int width = 1;
};

std::optional<Field> findField(const std::string &name) {
    std::optional<Field> found;
    if (const size_t last = name.rfind('#'); last != std::string::npos) {
        size_t first = last;
        while (first > 0 && name[first - 1] == '#') --first;
        // The run's length is both the text to replace and the least width: "####" gives 4.
        found = Field{first, last - first + 1, static_cast<int>(last - first + 1)};
    }
    // "%d" or "%0Nd"; the later of the two kinds of field counts.
    for (size_t at = name.find('%'); at != std::string::npos; at = name.find('%', at + 1)) {
        size_t end = at + 1;
        int width = 1;
        if (end < name.size() && name[end] == '0') {
            size_t digits = end + 1;
            while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits])))
                ++digits;
            // The zero may be followed by one or two digits, so "%04d" gives width 4 and "%0d" is
            // no field.
            if (digits == end + 1 || digits - end > 3) continue;
            width = std::stoi(name.substr(end + 1, digits - end - 1));
            end = digits;
        }
        if (end >= name.size() || name[end] != 'd') continue;
        // In "shot%02d.###.png" the '#' run starts at 9 and the '%' at 4, so the run stays the
        // field.
        if (!found || at > found->at) found = Field{at, end + 1 - at, std::max(width, 1)};
    }
    return found;
}

}  // namespace

bool hasFrameField(const std::string &pattern) {
    return findField(std::filesystem::path(pattern).filename().string()).has_value();
}

std::filesystem::path framePath(const std::string &pattern, long long frame) {
    // Only the file name counts, so a '#' in a folder name stays as it is.
    const std::filesystem::path path(pattern);
    std::string name = path.filename().string();
    const auto field = findField(name);
    if (!field) return path;
    char number[32];
    // The sign goes before the padding and is not counted in the width: frame -5 in "####" becomes
    // "-0005".
    std::snprintf(number, sizeof number, frame < 0 ? "-%0*lld" : "%0*lld", field->width,
                  frame < 0 ? -frame : frame);
    name.replace(field->at, field->length, number);
    return path.parent_path() / name;
}

std::optional<NumberSpan> sequenceNumbers(const std::string &pattern) {
    const std::filesystem::path path(pattern);
    const std::string name = path.filename().string();
    const auto field = findField(name);
    if (!field) return std::nullopt;
    const std::string before = name.substr(0, field->at), after = name.substr(field->at + field->length);
    // A bare file name has an empty parent path, which cannot be iterated, so the current folder
    // stands in.
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    std::optional<NumberSpan> span;
    // With an error code the iterator does not throw: a folder that cannot be opened yields
    // nullopt.
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string file = it->path().filename().string();
        // The size test demands at least one character for the number and keeps prefix and suffix
        // from overlapping: "a.a" must not match "a.#.a".
        if (file.size() <= before.size() + after.size() || !file.starts_with(before) ||
            !file.ends_with(after))
            continue;
        const std::string digits =
            file.substr(before.size(), file.size() - before.size() - after.size());
        // Numbers may outgrow the field, as framePath lets them, so "####" accepts 12345. The
        // limit of 12 digits keeps std::stoll within range.
        if (digits.size() < static_cast<size_t>(field->width) || digits.size() > 12) continue;
        bool allDigits = true;
        for (char c : digits) allDigits = allDigits && std::isdigit(static_cast<unsigned char>(c));
        if (!allDigits) continue;
        const long long number = std::stoll(digits);
        if (!span) span = NumberSpan{number, number};
        span->first = std::min(span->first, number);
        span->last = std::max(span->last, number);
    }
    return span;
}

}  // namespace velumo::cli
