// A thousand openings and closings of the About box of a real plug-in through `main`, under
// Wine: after each close no object the plug-in made is left (each handle it freed is no longer
// an object), no window it made remains and its two window classes are withdrawn.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <iostream>
#include <thread>

#include "tests/reliability/ImportCounter.h"
#include "tests/ui/PluginHarness.h"

namespace velumo::test {
namespace {

constexpr int kOpenings = 1000;
const char *const kClasses[] = {"MacStyleBtn", "ContainerLinkC"};

// The About box of this process: other programs on the same Wine session may show theirs.
HWND ownAboutBox() {
    HWND window = nullptr;
    while ((window = FindWindowExA(nullptr, window, "#32770", "About Velumo")) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId()) return window;
    }
    return nullptr;
}

// Opens the box once and closes it with its Close command from a second thread, as a click
// would: the command is sent again until the box is gone, so a box that shows late or misses
// one message still closes and the test goes on. False when no box appeared in time.
bool openAndClose(PluginHarness &host) {
    std::atomic<bool> returned{false}, found{false};
    std::thread user([&] {
        const DWORD start = GetTickCount();
        while (!returned) {
            if (HWND dialog = ownAboutBox()) {
                if (GetTickCount() - start < 10000) found = true;
                PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
            }
            Sleep(2);
        }
    });
    const PF_Err err = host.send(PF_Cmd_ABOUT);
    returned = true;
    user.join();
    return err == PF_Err_NONE && found;
}

TEST(AboutBoxSoak, AThousandOpeningsLeaveNoObjectWindowOrClass) {
    PluginHarness host;
    ASSERT_TRUE(host.load("VelumoTheatre.AEX"));
    ASSERT_TRUE(countWindowSystemObjectsOf(host.module));
    CreatedObjects &made = createdObjects();
    int created = 0, freed = 0, freedBySystem = 0, windows = 0;
    for (int i = 0; i < kOpenings; ++i) {
        SCOPED_TRACE(testing::Message() << "opening " << i + 1);
        made = CreatedObjects{};
        ASSERT_TRUE(openAndClose(host));
        EXPECT_EQ(made.failedFrees, 0) << "a free of a handle that was no object";
        int left = 0;
        for (HGDIOBJ object : made.objects) left += GetObjectType(object) != 0;
        EXPECT_EQ(left, 0) << "objects made in this opening and still existing";
        for (HWND window : made.windows) EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(made.classesRegistered, made.classesWithdrawn);
        WNDCLASSA cls;
        for (const char *name : kClasses) {
            EXPECT_FALSE(GetClassInfoA(host.module, name, &cls)) << name << " still registered";
        }
        created += made.objectsCreated, freed += made.objectsFreed;
        freedBySystem += static_cast<int>(made.liveObjects.size()) - left;
        windows += static_cast<int>(made.windows.size());
        if (HasFailure()) break;
        if ((i + 1) % 100 == 0) std::cout << i + 1 << " openings" << std::endl;
    }
    RecordProperty("objectsCreated", created);
    RecordProperty("objectsFreed", freed + freedBySystem);
    std::cout << kOpenings << " openings: " << created << " objects created, " << freed
              << " freed by the plug-in, " << freedBySystem
              << " class brushes freed with their class, " << windows << " windows made\n";
    EXPECT_GT(created, 0) << "the counting stand-ins saw the plug-in's objects";
    host.unload();
}

}  // namespace
}  // namespace velumo::test
