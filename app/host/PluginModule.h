// A plug-in module loaded from a file, with its entry point `main`. Unloaded on destruction.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "hostapi/pf_effect.h"

namespace velumo {

enum class LoadErrorKind {
    FileNotFound,       // nothing at the path
    NotLoadable,        // the system refused the file (not a module, wrong architecture, ...)
    MissingDependency,  // a library the module imports (normally Vexel3D) was not found
    NoEntryPoint,       // loaded, but it exports no `main`
};

struct LoadError {
    LoadErrorKind kind;
    std::filesystem::path path;  // the module that was asked for
    std::string dependency;      // MissingDependency: the library's file name, when known
    std::string systemMessage;   // what the loader said, for the person reading the error
    // One line that names the file and the problem, e.g. for the command line.
    std::string message() const;
};

class PluginModule {
  public:
    // Loads the module (Linux: dlopen RTLD_NOW | RTLD_LOCAL; Windows: LoadLibraryExA with
    // LOAD_WITH_ALTERED_SEARCH_PATH, so that Vexel3D beside the module is found) and looks up
    // `main`. Loading the same file twice gives the same module image (the system counts loads).
    // A relative path is taken from the current folder; path() is then the absolute one.
    static std::variant<PluginModule, LoadError> load(const std::filesystem::path &path);

    PluginModule(PluginModule &&other) noexcept;
    PluginModule &operator=(PluginModule &&other) noexcept;
    PluginModule(const PluginModule &) = delete;
    PluginModule &operator=(const PluginModule &) = delete;
    ~PluginModule();

    PF_EffectEntry entry() const { return entry_; }
    const std::filesystem::path &path() const { return path_; }
    // Another export of the module by name (dlsym / GetProcAddress); null when it has none.
    void *symbol(const char *name) const;

  private:
    PluginModule(void *handle, PF_EffectEntry entry, std::filesystem::path path);
    void release();

    void *handle_ = nullptr;  // dlopen handle or HMODULE
    PF_EffectEntry entry_ = nullptr;
    std::filesystem::path path_;
};

// Loads or throws std::runtime_error carrying LoadError::message(); for callers that cannot go
// on without the module (tests, the command line's start).
PluginModule loadPluginOrThrow(const std::filesystem::path &path);

}  // namespace velumo
