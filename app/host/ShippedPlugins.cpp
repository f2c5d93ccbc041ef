/*
 * Ties each plug-in kind to its command-line name and file name through one table, picked at
 * compile time for the platform. Lookups by kind go through shipped(), while names typed by a user
 * are matched against the same rows. Full paths join the executable's folder and the table's file
 * name.
 */
#include "app/host/ShippedPlugins.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace velumo {

namespace {
struct ShippedPlugin {
    PluginKind kind;
    std::string_view name;
    std::string_view fileName;
};

#if defined(_WIN32)
constexpr ShippedPlugin kShipped[] = {
    {PluginKind::Theatre, "theatre", "VelumoTheatre.AEX"},
    {PluginKind::Tableau, "tableau", "VelumoTableau.AEX"},
    {PluginKind::Drape, "drape", "VelumoDrape.AEX"},
};
#else
constexpr ShippedPlugin kShipped[] = {
    {PluginKind::Theatre, "theatre", "VelumoTheatre.so"},
    {PluginKind::Tableau, "tableau", "VelumoTableau.so"},
    {PluginKind::Drape, "drape", "VelumoDrape.so"},
};
#endif

// Every PluginKind needs a row in both platform tables, because the search result is dereferenced
// without a test for the end.
const ShippedPlugin &shipped(PluginKind kind) {
    return *std::find_if(std::begin(kShipped), std::end(kShipped),
                         [kind](const ShippedPlugin &p) { return p.kind == kind; });
}
}  // namespace

std::string_view pluginKindName(PluginKind kind) {
    return shipped(kind).name;
}

std::optional<PluginKind> pluginKindFromName(std::string_view name) {
    for (const ShippedPlugin &p : kShipped) {
        // Only the typed name is lowered, so table names must stay lower case. Lengths must agree
        // too: "Drape" matches, "drap" does not.
        if (std::equal(name.begin(), name.end(), p.name.begin(), p.name.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            })) {
            return p.kind;
        }
    }
    return std::nullopt;
}

std::string_view pluginFileName(PluginKind kind) {
    return shipped(kind).fileName;
}

std::filesystem::path programFolder() {
#if defined(_WIN32)
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // A truncated path returns n equal to the buffer size, so only a smaller n is complete;
        // otherwise 260 characters become 520, and so on.
        if (n < buffer.size())
            return std::filesystem::path(std::wstring(buffer.data(), n)).parent_path();
        buffer.resize(buffer.size() * 2);
    }
#else
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
#endif
}

std::filesystem::path shippedPluginPath(PluginKind kind) {
    // With an empty folder this is the bare file name, which PluginModule::load takes from the
    // current folder.
    return programFolder() / std::string(pluginFileName(kind));
}

}  // namespace velumo
