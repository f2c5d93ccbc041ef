/*
 * Walks a span of words with a single cursor, at_. A caller tests done(), tries option() with each
 * name it knows and takes value() right after a match; a word that nothing matched goes to
 * unknown(), which ends in a usage error.
 */
#include "app/cli/Arguments.h"

#include <algorithm>
#include <utility>

#include "app/cli/CliError.h"

namespace velumo::cli {

std::string Arguments::next() {
    return words_[at_++];
}

bool Arguments::option(std::string_view name) {
    if (done()) return false;
    const std::string &word = words_[at_];
    // With the name "--size", the word "--size=3" matches and attaches "3", "--size=" attaches an
    // empty text, and "--sizes" stays unread.
    if (word == name) {
        attached_.reset();
    } else if (word.size() > name.size() && word.compare(0, name.size(), name) == 0 &&
               word[name.size()] == '=') {
        attached_ = word.substr(name.size() + 1);
    } else {
        return false;
    }
    current_ = std::string(name);
    ++at_;
    return true;
}

std::string Arguments::value() {
    if (attached_) return *std::exchange(attached_, std::nullopt);
    if (done()) failUsage(current_ + " needs a value");
    return next();
}

void Arguments::unknown(const std::string &command) const {
    const std::string &word = words_[at_];
    if (!word.empty() && word[0] == '-')
        failUsage("unknown option " + word + " (velumo " + command + " --help lists the options)");
    failUsage("unexpected argument " + word + " (velumo " + command + " --help)");
}

bool wantsHelp(std::span<const std::string> words) {
    return std::any_of(words.begin(), words.end(),
                       [](const std::string &w) { return w == "--help" || w == "-h"; });
}

}  // namespace velumo::cli
