// The launchers against a shell that returns only when told: one launch at a time, requests in
// between dropped, the busy flag given back however a launch ends.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "host/ModuleState.h"
#include "tests/ui/FakePlatform.h"
#include "ui/Launchers.h"

namespace {
using namespace std::chrono_literals;

class Launchers : public ::testing::Test {
  protected:
    void SetUp() override {
        std::lock_guard<std::mutex> lock(fakePlatform.mutex);
        fakePlatform.opened.clear();
        fakePlatform.owners.clear();
        fakePlatform.released = 0;
        fakePlatform.refuseThreads = false;
        strcpy(pluginFolder, "D:\\Effects\\");
        hostMainWindow = reinterpret_cast<HWND>(0x1234);
    }

    // Waits until the shell has been asked n times in all.
    bool shellAsked(size_t n) {
        std::unique_lock<std::mutex> lock(fakePlatform.mutex);
        return fakePlatform.changed.wait_for(lock, 5s,
                                             [&] { return fakePlatform.opened.size() >= n; });
    }

    void releaseShell() {
        std::lock_guard<std::mutex> lock(fakePlatform.mutex);
        ++fakePlatform.released;
        fakePlatform.changed.notify_all();
    }

    static bool becomesIdle() {
        for (int i = 0; i < 500 && launcherBusy.load() != 0; ++i) std::this_thread::sleep_for(10ms);
        return launcherBusy.load() == 0;
    }
};

TEST_F(Launchers, OpenTheDocumentationBesideThePluginWithTheHostWindowAsOwner) {
    openDocumentation(7);  // every selector opens the same page
    ASSERT_TRUE(shellAsked(1));
    releaseShell();
    ASSERT_TRUE(becomesIdle());
    EXPECT_EQ(fakePlatform.opened[0], "D:\\Effects\\VelumoDoc\\velumodoc.htm");
    EXPECT_EQ(fakePlatform.owners[0], reinterpret_cast<void *>(0x1234));
}

TEST_F(Launchers, DropEveryRequestWhileALaunchIsUnderWay) {
    static const char first[] = "https://first.example", second[] = "https://second.example";
    openWebPage(first);
    ASSERT_TRUE(shellAsked(1));
    EXPECT_EQ(launcherBusy.load(), 1);
    openWebPage(second);
    openDocumentation(0);
    releaseShell();
    ASSERT_TRUE(becomesIdle());
    std::this_thread::sleep_for(50ms);  // room for a wrongly started second worker to show up
    {
        std::lock_guard<std::mutex> lock(fakePlatform.mutex);
        ASSERT_EQ(fakePlatform.opened.size(), 1u);
        EXPECT_EQ(fakePlatform.opened[0], first);
    }
    openWebPage(second);  // accepted again once the first launch is over
    ASSERT_TRUE(shellAsked(2));
    releaseShell();
    ASSERT_TRUE(becomesIdle());
    EXPECT_EQ(fakePlatform.opened[1], second);
}

TEST_F(Launchers, GiveBackTheBusyFlagWhenNoThreadStartsOrThePathDoesNotFit) {
    fakePlatform.refuseThreads = true;
    openWebPage("https://lost.example");
    EXPECT_EQ(launcherBusy.load(), 0);
    fakePlatform.refuseThreads = false;

    memset(pluginFolder, 'a', kPluginFolderCapacity - 1);  // leaves no room for the page
    pluginFolder[kPluginFolderCapacity - 1] = '\0';
    openDocumentation(0);
    ASSERT_TRUE(becomesIdle());
    std::lock_guard<std::mutex> lock(fakePlatform.mutex);
    EXPECT_TRUE(fakePlatform.opened.empty()) << "an over-long path is refused, not cut";
}
}  // namespace
