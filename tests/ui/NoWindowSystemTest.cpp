// Without a window system the plug-ins still answer the About command and every panel event,
// through `main`, with success and nothing else.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "hostapi/pf_effect.h"

namespace {
class NoWindowSystem : public ::testing::TestWithParam<const char *> {};

TEST_P(NoWindowSystem, AboutAndEventsAnswerSuccess) {
    void *module = dlopen((std::string("./") + GetParam()).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto entry = reinterpret_cast<PF_EffectEntry>(dlsym(module, "main"));
    ASSERT_NE(entry, nullptr);
    PF_InData in = {};  // no callbacks: nothing may be asked of the host
    PF_OutData out = {};
    EXPECT_EQ(entry(PF_Cmd_ABOUT, &in, &out, nullptr, nullptr, nullptr), PF_Err_NONE);
    for (PF_EventType type : {PF_Event_DO_CLICK, PF_Event_DRAW, PF_Event_ADJUST_CURSOR}) {
        PF_Context context = {};
        context.w_type = PF_Window_EFFECT;
        PF_EventExtra extra = {};
        extra.contextH = &context;
        extra.e_type = type;
        extra.effect_win.index = 1;
        EXPECT_EQ(entry(PF_Cmd_EVENT, &in, &out, nullptr, nullptr, &extra), PF_Err_NONE);
        EXPECT_EQ(extra.evt_out_flags, 0);
    }
    EXPECT_STREQ(out.return_msg, "");
    dlclose(module);
}

INSTANTIATE_TEST_SUITE_P(Plugins, NoWindowSystem,
                         ::testing::Values("VelumoTheatre.so", "VelumoTableau.so",
                                           "VelumoDrape.so"));
}  // namespace
