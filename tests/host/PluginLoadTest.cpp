/*
 * Loads real module files through PluginModule::load and checks both outcomes of the variant it
 * returns: a usable module or a LoadError. The shipped plug-ins cover success, while a missing
 * file, a text file and two fixture modules each lead to their own error kind. The fixtures must
 * be built beside the test program, because their paths start from its folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/host/TestHosts.h"

namespace velumo {
namespace {

// If the load succeeds after all, the test is marked as failed but goes on with a default
// LoadError, since std::get on the wrong alternative would throw.
LoadError loadError(const std::filesystem::path &path) {
    auto loaded = PluginModule::load(path);
    EXPECT_TRUE(std::holds_alternative<LoadError>(loaded)) << path;
    return std::holds_alternative<LoadError>(loaded) ? std::get<LoadError>(loaded) : LoadError{};
}

TEST(PluginLoad, EveryShippedPluginLoadsWithItsEntryPoint) {
    for (PluginKind kind : kAllPluginKinds) {
        const std::filesystem::path path = shippedPluginPath(kind);
        auto loaded = PluginModule::load(path);
        // The streamed message is evaluated only when the assertion fails, so std::get<LoadError>
        // is not reached while a module is held.
        ASSERT_TRUE(std::holds_alternative<PluginModule>(loaded))
            << std::get<LoadError>(loaded).message();
        EXPECT_NE(std::get<PluginModule>(loaded).entry(), nullptr);
        EXPECT_EQ(std::get<PluginModule>(loaded).path(), path);
        EXPECT_EQ(pluginKindFromName(pluginKindName(kind)), kind);
    }
    // A bare file name means the file in the current folder, not one on the library path.
    const std::filesystem::path previous = std::filesystem::current_path();
    // The current folder belongs to the whole process. It is put back before the assertions,
    // because a failing ASSERT returns from the test at once.
    std::filesystem::current_path(programFolder());
    auto relative = PluginModule::load(std::string(pluginFileName(PluginKind::Drape)));
    std::filesystem::current_path(previous);
    ASSERT_TRUE(std::holds_alternative<PluginModule>(relative));
    EXPECT_EQ(std::get<PluginModule>(relative).path(), shippedPluginPath(PluginKind::Drape));

    EXPECT_EQ(pluginKindFromName("Drape"), PluginKind::Drape);
    EXPECT_EQ(pluginKindFromName("drapes"), std::nullopt);
#if defined(_WIN32)
    EXPECT_EQ(pluginFileName(PluginKind::Theatre), "VelumoTheatre.AEX");
#else
    EXPECT_EQ(pluginFileName(PluginKind::Theatre), "VelumoTheatre.so");
#endif
}

TEST(PluginLoad, FailuresSayWhatIsWrong) {
    const LoadError missing = loadError(programFolder() / "NoSuchPlugin.AEX");
    EXPECT_EQ(missing.kind, LoadErrorKind::FileNotFound);
    EXPECT_NE(missing.message().find("NoSuchPlugin.AEX"), std::string::npos);

    const LoadError noMain = loadError(test::fixtureModulePath("velumo_no_main"));
    EXPECT_EQ(noMain.kind, LoadErrorKind::NoEntryPoint);
    EXPECT_NE(noMain.message().find("'main'"), std::string::npos);

    const std::filesystem::path text =
        std::filesystem::temp_directory_path() / "velumo-not-a-module.AEX";
    // The temporary stream is destroyed at the end of this statement, so the text is written and
    // the file closed before the load.
    std::ofstream(text) << "plain text, not a module\n";
    const LoadError notModule = loadError(text);
    EXPECT_EQ(notModule.kind, LoadErrorKind::NotLoadable);
    EXPECT_FALSE(notModule.systemMessage.empty());
    std::filesystem::remove(text);

    // The module file itself exists here; the error has to name the library it needs rather than
    // report a general load failure.
    const LoadError absent = loadError(test::fixtureModulePath("velumo_needs_absent"));
    EXPECT_EQ(absent.kind, LoadErrorKind::MissingDependency) << absent.message();
    EXPECT_NE(absent.dependency.find("VexelMissing"), std::string::npos) << absent.message();
    EXPECT_NE(absent.message().find(absent.dependency), std::string::npos);

    EXPECT_THROW(loadPluginOrThrow(programFolder() / "NoSuchPlugin.AEX"), std::runtime_error);
}

}  // namespace
}  // namespace velumo
