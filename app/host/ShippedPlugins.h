// Where the three shipped plug-ins are: beside the running program, as the build lays them out.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

namespace velumo {

enum class PluginKind { Theatre, Tableau, Drape };

inline constexpr std::array<PluginKind, 3> kAllPluginKinds = {
    PluginKind::Theatre, PluginKind::Tableau, PluginKind::Drape};

// "theatre", "tableau", "drape": the variant names of the command line.
std::string_view pluginKindName(PluginKind kind);
// Case-insensitive match of a variant name; nullopt for anything else.
std::optional<PluginKind> pluginKindFromName(std::string_view name);

// The shipped file name on this platform: "VelumoTheatre.so" on Linux, "VelumoTheatre.AEX" on
// Windows.
std::string_view pluginFileName(PluginKind kind);
// The folder of the running executable (empty when the system cannot say).
std::filesystem::path programFolder();
// programFolder() / pluginFileName(kind).
std::filesystem::path shippedPluginPath(PluginKind kind);

}  // namespace velumo
