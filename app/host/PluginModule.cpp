/*
 * Loads a plug-in's shared library, finds its 'main' export and keeps the library loaded while the
 * owning PluginModule lives. load returns each failure as a LoadError, which loadPluginOrThrow
 * turns into an exception. One object owns the handle at a time: a move empties its source, and
 * release ignores an empty object. The entry point and addresses from symbol must not be used
 * after the owner is gone.
 */
#include "app/host/PluginModule.h"

#include <stdexcept>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <windows.h>

#include "app/host/ImportedLibraries.h"
#else
#include <dlfcn.h>
#endif

namespace velumo {

namespace {

#if defined(_WIN32)
// FormatMessageA allocates the text itself, which is why it gets the address of the pointer and
// why LocalFree follows the copy. The line ending is stripped so the message can stand inside a
// longer sentence.
std::string lastSystemMessage(DWORD code) {
    char *text = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = n ? std::string(text, n) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message;
}

#else
// dlerror() names a missing import as "<file>: cannot open shared object file: ...", after the
// module's own path and a colon.
std::string missingImportIn(const std::string &message) {
    // Example: "/p/a.so: libx.so: cannot open shared object file: ..." is cut to "/p/a.so:
    // libx.so", and what follows the last ": " is "libx.so". Without the marker text the result is
    // empty and load reports NotLoadable.
    const std::size_t end = message.find(": cannot open shared object file");
    if (end == std::string::npos) return {};
    const std::string prefix = message.substr(0, end);
    const std::size_t colon = prefix.rfind(": ");
    return colon == std::string::npos ? prefix : prefix.substr(colon + 2);
}
#endif

}  // namespace

std::string LoadError::message() const {
    const std::string file = path.string();
    switch (kind) {
        case LoadErrorKind::FileNotFound:
            return "plug-in not found: " + file;
        case LoadErrorKind::NotLoadable:
            return "cannot load plug-in " + file + ": " + systemMessage;
        // The name can be empty, for instance when the direct imports are all present and one of
        // their own is missing; the sentence then says "it imports" in its place.
        case LoadErrorKind::MissingDependency:
            return "cannot load plug-in " + file + ": the library " +
                   (dependency.empty() ? std::string("it imports") : dependency) +
                   " was not found (it belongs beside the plug-in)" +
                   (systemMessage.empty() ? "" : " (" + systemMessage + ")");
        case LoadErrorKind::NoEntryPoint:
            return "not a plug-in: " + file + " exports no entry point 'main'";
    }
    // Reached only if kind holds none of the listed values.
    return "cannot load plug-in " + file;
}

std::variant<PluginModule, LoadError> PluginModule::load(const std::filesystem::path &given) {
    std::error_code ec;
    // With the error_code this does not throw; a directory or a path that cannot be examined also
    // counts as not found.
    if (!std::filesystem::is_regular_file(given, ec)) {
        return LoadError{LoadErrorKind::FileNotFound, given, {}, {}};
    }
    // A bare file name would send dlopen through the library search path instead of to the file
    // that was checked, and the altered search order of LoadLibraryExA wants a full path.
    const std::filesystem::path path = std::filesystem::absolute(given, ec);
    if (ec) return LoadError{LoadErrorKind::NotLoadable, given, {}, ec.message()};
#if defined(_WIN32)
    const std::string file = path.string();
    HMODULE module = LoadLibraryExA(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        // Read at once, because later system calls, such as those in firstMissingImport, can
        // overwrite it.
        const DWORD code = GetLastError();
        // The module itself was just seen on disk, so "not found" is taken to mean one of its
        // imports.
        if (code == ERROR_MOD_NOT_FOUND) {
            return LoadError{LoadErrorKind::MissingDependency, path, firstMissingImport(path),
                             lastSystemMessage(code)};
        }
        return LoadError{LoadErrorKind::NotLoadable, path, {}, lastSystemMessage(code)};
    }
    auto entry =
        reinterpret_cast<PF_EffectEntry>(reinterpret_cast<void *>(GetProcAddress(module, "main")));
    if (entry == nullptr) {
        // No PluginModule owns the library yet, so it has to be freed by hand here.
        FreeLibrary(module);
        return LoadError{LoadErrorKind::NoEntryPoint, path, {}, {}};
    }
    return PluginModule(reinterpret_cast<void *>(module), entry, path);
#else
    // RTLD_NOW resolves all functions now, so a missing one fails here and not at its first call.
    // RTLD_LOCAL keeps the plug-in's symbols, 'main' among them, from being used to resolve those
    // of libraries loaded later.
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char *text = dlerror();
        // Copied at once, since a later dl call may overwrite the loader's text. dlerror can
        // return null, which a std::string cannot take.
        const std::string message = text ? text : "unknown loader error";
        std::string dependency = missingImportIn(message);
        if (!dependency.empty()) {
            return LoadError{LoadErrorKind::MissingDependency, path, std::move(dependency),
                             message};
        }
        return LoadError{LoadErrorKind::NotLoadable, path, {}, message};
    }
    dlerror();
    auto entry = reinterpret_cast<PF_EffectEntry>(dlsym(module, "main"));
    if (entry == nullptr) {
        dlclose(module);
        return LoadError{LoadErrorKind::NoEntryPoint, path, {}, {}};
    }
    return PluginModule(module, entry, path);
#endif
}

PluginModule loadPluginOrThrow(const std::filesystem::path &path) {
    auto loaded = PluginModule::load(path);
    if (auto *error = std::get_if<LoadError>(&loaded)) throw std::runtime_error(error->message());
    // The move leaves an empty module in the local variant, whose destructor then unloads nothing.
    return std::move(std::get<PluginModule>(loaded));
}

PluginModule::PluginModule(void *handle, PF_EffectEntry entry, std::filesystem::path path)
    : handle_(handle), entry_(entry), path_(std::move(path)) {}

// The source's handle becomes null, so only the new object unloads the library.
PluginModule::PluginModule(PluginModule &&other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      entry_(std::exchange(other.entry_, nullptr)),
      path_(std::move(other.path_)) {}

PluginModule &PluginModule::operator=(PluginModule &&other) noexcept {
    // Without this test, assigning an object to itself would unload its library and leave it
    // empty.
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, nullptr);
        entry_ = std::exchange(other.entry_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

PluginModule::~PluginModule() {
    release();
}

void *PluginModule::symbol(const char *name) const {
    // A moved-from object must stop here: on Linux a null handle means RTLD_DEFAULT, and dlsym
    // would search the whole program.
    if (handle_ == nullptr) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

// Shared by the destructor and move assignment. Clearing the handle makes a second call do
// nothing, and clearing the entry keeps it from pointing into an unloaded library.
void PluginModule::release() {
    if (handle_ == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
    handle_ = nullptr;
    entry_ = nullptr;
}

}  // namespace velumo
