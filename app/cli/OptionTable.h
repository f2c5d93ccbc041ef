// The options of a command as one table: each row names an option, the value it takes, its help
// text and the handler that reads it, so that --help and the parser cannot drift apart. Adding an
// option is one row and its handler.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/Arguments.h"

namespace velumo::cli {

template <class Target>
struct OptionRow {
    // Every spelling the parser accepts, separated by ", " ("-o, --output"); the help shows them all.
    std::string_view names;
    // The value's placeholder in the help ("WxH"); empty for a switch, which takes no value.
    std::string_view value;
    // One or more lines. An empty help joins the row to the next one, which explains them all
    // (the four texture layers).
    std::string_view help;
    void (*handle)(Target &target, const std::string &value);
};

// What the help needs of a row, whatever the command's target.
struct OptionHelp {
    std::string_view names, value, help;
};

// The "Options:" block of --help: names and values in a column, explanations beside them (or
// below, when the names are too wide).
std::string formatOptionHelp(std::span<const OptionHelp> rows);

// True, consuming the option, when the next word is one of `names` (as an OptionRow spells them).
bool matchOption(Arguments &args, std::string_view names);

// A usage error: a switch given a value ("--quiet=yes").
[[noreturn]] void failSwitchValue(const std::string &name);

template <class Target, size_t N>
std::string optionHelp(std::span<const OptionRow<Target>, N> table) {
    std::vector<OptionHelp> rows;
    for (const OptionRow<Target> &row : table) rows.push_back({row.names, row.value, row.help});
    return formatOptionHelp(rows);
}

// Reads the remaining words as options of `table`; anything else is a usage error that points to
// `velumo <command> --help`.
template <class Target, size_t N>
void parseOptionTable(Arguments &args, std::span<const OptionRow<Target>, N> table, Target &target,
                      const std::string &command) {
    while (!args.done()) {
        const OptionRow<Target> *matched = nullptr;
        for (const OptionRow<Target> &row : table) {
            if (matchOption(args, row.names)) {
                matched = &row;
                break;
            }
        }
        if (!matched) args.unknown(command);
        if (matched->value.empty()) {
            if (args.hasAttachedValue()) failSwitchValue(args.current());
            matched->handle(target, std::string());
        } else {
            matched->handle(target, args.value());
        }
    }
}

}  // namespace velumo::cli
