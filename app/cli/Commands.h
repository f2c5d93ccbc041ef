// The commands of velumo; each takes the words after its name and returns the exit status.
#pragma once

#include <span>
#include <string>

namespace velumo::cli {

int demoCommand(std::span<const std::string> words);
int paramsCommand(std::span<const std::string> words);
int presetsCommand(std::span<const std::string> words);
int renderCommand(std::span<const std::string> words);
int exportCommand(std::span<const std::string> words);

}  // namespace velumo::cli
