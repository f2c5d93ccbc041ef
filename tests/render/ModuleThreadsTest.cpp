// A plug-in's worker threads end with the module: after global setdown, and on Linux also when a
// host unloads the module without it.
#include <memory>

#include "tests/platform/ThreadCount.h"
#include "tests/render/ModuleCopy.h"

namespace velumo::test {
namespace {

// Renders a few frames of a theatre from `module`, then ends the sequence and unloads the module,
// with or without global setdown. Returns the threads the process had while the module was loaded.
int renderThenUnload(const std::filesystem::path &module, bool globalSetdown) {
    HostSettings settings;
    settings.width = 48;
    settings.height = 32;
    settings.frameCount = 3;
    auto host = std::make_unique<EffectHost>(loadPluginOrThrow(module), settings);
    EXPECT_EQ(host->globalSetup(), PF_Err_NONE);
    EXPECT_EQ(host->paramsSetup(), PF_Err_NONE);
    EXPECT_EQ(host->sequenceSetup(), PF_Err_NONE);
    World input(48, 32, BitDepth::Eight), output(48, 32, BitDepth::Eight);
    fillPattern(input);
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(host->render(frame, output, input), 0);
    const int loaded = processThreadCount();
    host->sequenceSetdown();
    if (globalSetdown) host->globalSetdown();
    host.reset();
    return loaded;
}

TEST(ModuleThreads, AnUnloadedPluginLeavesNoThreadBehind) {
    // The theatre steps its two sheets on two threads: one worker of the module's own.
    setEnvironment("VELUMO_CLOTH_THREADS", "2");
    ModuleCopy copy(PluginKind::Theatre, "threads");
    // Vexel3D's threads start at its first draw and stay with the library, loaded for good.
    renderThenUnload(copy.path(), true);
    const int before = processThreadCount();
#if defined(_WIN32)
    // Windows cannot end a module's threads while it unloads the module: setdown does.
    const bool globalSetdown = true;
#else
    const bool globalSetdown = false;
#endif
    const int loaded = renderThenUnload(copy.path(), globalSetdown);
    setEnvironment("VELUMO_CLOTH_THREADS", "");
    EXPECT_GT(loaded, before) << "the cloth's worker ran while the module was loaded";
    EXPECT_EQ(threadCountSettlingAt(before), before);
}

}  // namespace
}  // namespace velumo::test
