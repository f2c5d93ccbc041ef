/*
 * Formats the rows of an option table as aligned help text and matches the next command-line word
 * against a row's spellings.
 */
#include "app/cli/OptionTable.h"

#include "app/cli/CliError.h"

namespace velumo::cli {

namespace {

constexpr size_t kIndent = 2;
constexpr size_t kHelpColumn = 25;

// "--size WxH", or "-o, --output OUT": the value once, after the last spelling.
std::string label(const OptionHelp &row) {
    std::string text(row.names);
    if (!row.value.empty()) text += " " + std::string(row.value);
    return text;
}

}  // namespace

std::string formatOptionHelp(std::span<const OptionHelp> rows) {
    std::string out;
    std::string names;
    for (const OptionHelp &row : rows) {
        if (!names.empty()) names += ", ";
        names += label(row);
        if (row.help.empty()) continue;
        out += std::string(kIndent, ' ') + names;
        // At least two blanks must part names and help, so up to 21 characters stay on the line:
        // "--size WxH" takes 10 and gets 13 blanks. Longer names put the help on the next line.
        if (kIndent + names.size() + 2 <= kHelpColumn)
            out += std::string(kHelpColumn - kIndent - names.size(), ' ');
        else
            out += "\n" + std::string(kHelpColumn, ' ');
        for (char c : row.help) {
            out += c;
            if (c == '\n') out += std::string(kHelpColumn, ' ');
        }
        out += '\n';
        names.clear();
    }
    return out;
}

bool matchOption(Arguments &args, std::string_view names) {
    while (!names.empty()) {
        const size_t comma = names.find(", ");
        // For the last spelling, comma is npos and substr takes all that is left. A match consumes
        // the word, so the search must stop here.
        if (args.option(names.substr(0, comma))) return true;
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 2);
    }
    return false;
}

void failSwitchValue(const std::string &name) {
    failUsage(name + " takes no value");
}

}  // namespace velumo::cli
