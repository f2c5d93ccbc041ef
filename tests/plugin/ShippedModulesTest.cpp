// The modules of the shipping folder through the host and `main`: each draws its cloth, and the
// settings that steer the tests' builds (a refused page, an allocation log, a scene dump) leave
// it alone.
#include <gtest/gtest.h>

#include "tests/render/RenderHarness.h"

namespace velumo::test {
namespace {

std::filesystem::path shippedModule(PluginKind kind) {
    return programFolder().parent_path() / "ship" / pluginFileName(kind);
}

TEST(ShippedModules, DrawAndReadNoTestSetting) {
    const std::filesystem::path log = processTempPath("velumo-shipped-pages");
    for (PluginKind kind : kAllPluginKinds) {
        SCOPED_TRACE(pluginKindName(kind));
        setEnvironment("VELUMO_FAIL_PAGE_ALLOC", "1");
        setEnvironment("VELUMO_PAGE_ALLOC_LOG", log.string());
        {
            RenderHarness h(kind, 48, 32, BitDepth::Eight, shippedModule(kind));
            h.input.fill(PF_Pixel{0, 0, 0, 0});
            EXPECT_TRUE(h.renderDumps(0, PF_Err_NONE).empty()) << "no scene dump";
            long covered = 0;
            for (int y = 0; y < h.output.height(); ++y)
                for (int x = 0; x < h.output.width(); ++x)
                    covered += h.output.pixel8(x, y).alpha != 0;
            EXPECT_GT(covered, 48 * 32 / 8) << "the cloth is drawn";
        }
        setEnvironment("VELUMO_FAIL_PAGE_ALLOC", "0");
        setEnvironment("VELUMO_PAGE_ALLOC_LOG", "");
        EXPECT_FALSE(std::filesystem::exists(log)) << "no allocation log";
    }
}

}  // namespace
}  // namespace velumo::test
