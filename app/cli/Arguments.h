// Walking the command line: options with their values as "--name value" or "--name=value".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velumo::cli {

class Arguments {
  public:
    explicit Arguments(std::span<const std::string> words) : words_(words) {}

    bool done() const { return at_ >= words_.size(); }
    // The next word, consumed.
    std::string next();
    const std::string &peek() const { return words_[at_]; }
    // True, consuming it, when the next word is the option `name` (with or without "=value").
    bool option(std::string_view name);
    // The value of the option just matched; a usage error when it is missing.
    std::string value();
    // True when the option just matched came as "--name=value".
    bool hasAttachedValue() const { return attached_.has_value(); }
    // The spelling of the option just matched.
    const std::string &current() const { return current_; }
    // Text for an unknown option, with the command whose --help lists the right ones.
    [[noreturn]] void unknown(const std::string &command) const;

  private:
    std::span<const std::string> words_;
    size_t at_ = 0;
    std::string current_;
    std::optional<std::string> attached_;
};

bool wantsHelp(std::span<const std::string> words);

}  // namespace velumo::cli
