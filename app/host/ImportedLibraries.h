// Inside the library (Windows): which import of a module the loader could not find. The loader
// only says that one is missing, and a user needs to know which.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velumo {

// The DLL names in a PE file's import table, in order; empty when the file cannot be read.
std::vector<std::string> importedLibraries(const std::filesystem::path &module);

// The first import found neither beside the module nor on the system's search path.
std::string firstMissingImport(const std::filesystem::path &module);

}  // namespace velumo
