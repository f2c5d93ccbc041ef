// The Information panel of the real plug-ins, drawn through PF_Cmd_EVENT into a memory device
// context the test can read, with the host's draw, pointer and click events.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "tests/ui/Pixels.h"
#include "tests/ui/PluginHarness.h"
#include "tests/ui/ShellHold.h"

namespace {
const uint32_t kUntouched = 0xFF00FF;        // a colour none of the pictures uses
// The rectangle is larger than the 360 by 100 banner on purpose: the picture ends at x 379 and y
// 109, so tests can see that drawing stops at the picture's size and not at the rectangle's edge.
const PF_Rect kUpdate = {10, 20, 135, 405};  // top, left, bottom, right: the panel at (20, 10)
const int kX = 20, kY = 10;

// Each test gets its own loaded plug-in, canvas and reference pictures. The pictures come from the
// module's resources, so the expected pixels follow the bitmaps the plug-in carries.
class Panel : public ::testing::Test {
  protected:
    PluginHarness host;
    // Leaves 40 columns to the right of the banner drawn at (20, 10) and 150 rows below it, where
    // stray painting shows.
    MemoryCanvas canvas{420, 260};
    Image banner, logo, logoLit, help, helpLit;

    void SetUp() override {
        ASSERT_TRUE(host.load("VelumoTheatre.AEX"));  // a fresh load: the panel is not placed yet
        banner = loadBitmapImage(host.module, 781);
        logo = loadBitmapImage(host.module, 782), logoLit = loadBitmapImage(host.module, 783);
        help = loadBitmapImage(host.module, 784), helpLit = loadBitmapImage(host.module, 785);
        canvas.fill(kUntouched);
        // waitForShellLog counts every line in the file, so lines left by an earlier test would
        // satisfy the wait too early.
        clearShellLog();
    }
    void TearDown() override {
        Sleep(100);  // let a launcher's worker leave the module before it goes
        host.unload();
    }

    // Button positions are offsets from the panel's corner. The logo covers columns 12 to 65 and
    // rows 13 to 66, the help button columns 70 to 142 and rows 49 to 88.
    bool logoShows(const Image &look) { return canvas.shows(look, kX + 12, kY + 13, 54, 54); }
    bool helpShows(const Image &look) { return canvas.shows(look, kX + 70, kY + 49, 73, 40); }
    bool untouched() { return canvas.uniform(0, 0, canvas.width, canvas.height, kUntouched); }
};

std::string documentationOf(const PluginHarness &host) {
    return host.folder() + "VelumoDoc\\velumodoc.htm";
}

// With the origin at (0, 0), the point (80, 60) falls on the help button. The same point must
// therefore launch the page on a click while a pointer move paints nothing.
TEST_F(Panel, BeforeTheFirstDrawThePointerRedrawsNothingButClicksWork) {
    EXPECT_EQ(host.hover(canvas.dc, 80, 60), PF_Err_NONE);
    EXPECT_TRUE(untouched());
    EXPECT_EQ(host.click(canvas.dc, 80, 60), PF_Err_NONE);  // the origin is still (0, 0)
    ASSERT_TRUE(waitForShellLog(1));
    EXPECT_EQ(shellLog()[0], documentationOf(host));
}

TEST_F(Panel, DrawCopiesThePictureAtTheUpdateCornerAndNothingBelowIt) {
    ASSERT_EQ(banner.width, 360);
    ASSERT_EQ(banner.height, 100);
    EXPECT_EQ(host.draw(canvas.dc, kUpdate), PF_Err_NONE);
    EXPECT_TRUE(canvas.shows(banner, kX, kY, 360, 100));
    EXPECT_TRUE(canvas.uniform(0, kY + 100, canvas.width, canvas.height - kY - 100, kUntouched))
        << "a copy taller than the picture would paint over the controls below the panel";
    EXPECT_TRUE(canvas.uniform(kX + 360, 0, canvas.width - kX - 360, canvas.height, kUntouched));
    EXPECT_TRUE(canvas.uniform(0, 0, canvas.width, kY, kUntouched));
    saveArtefact(canvas.image(), "panel.png");

    canvas.fill(kUntouched);
    // The width is taken from the right coordinate itself, not from right minus left. With left 20
    // and right 200 the copy is 200 columns wide, x 20 to 219, and x 220 onwards stays untouched.
    host.draw(canvas.dc, PF_Rect{10, 20, 135, 200});  // the right coordinate limits the width
    EXPECT_TRUE(canvas.shows(banner, kX, kY, 200, 100));
    EXPECT_TRUE(canvas.uniform(kX + 200, 0, canvas.width - kX - 200, canvas.height, kUntouched));
}

// Only control 1 in the effect window may be painted. The first event names control 2, the next
// two name control 1 in other kinds of window.
TEST_F(Panel, IgnoresDrawsOfOtherControlsAndOtherWindows) {
    host.event(PF_Event_DRAW, canvas.dc, 2, 0, kUpdate);
    host.event(PF_Event_DRAW, canvas.dc, 1, 0, kUpdate, {}, PF_Window_COMP);
    host.event(PF_Event_DRAW, canvas.dc, 1, 0, kUpdate, {}, PF_Window_LAYER);
    EXPECT_TRUE(untouched());
    // The refused draws must not have recorded a position either, or this pointer move would paint
    // a button.
    host.event(PF_Event_ADJUST_CURSOR, canvas.dc, 1, 0, {}, {70, 100});  // still not placed
    EXPECT_TRUE(untouched());
}

TEST_F(Panel, ButtonsLightUpUnderThePointerUpToTheHitAreaEdges) {
    host.draw(canvas.dc, kUpdate);
    // The hit area reaches one pixel past the picture on the right and at the bottom: the help
    // button's last column is 142 and its last row 88, yet (143, 89) still counts.
    host.hover(canvas.dc, kX + 143, kY + 89);
    EXPECT_TRUE(helpShows(helpLit));
    EXPECT_TRUE(logoShows(logo));
    saveArtefact(canvas.image(), "panel-help-lit.png");
    host.hover(canvas.dc, kX + 144, kY + 89);
    EXPECT_TRUE(helpShows(help));
    // The logo follows the same rule: its last pixel is (65, 66), and (66, 67) still lights it.
    host.hover(canvas.dc, kX + 66, kY + 67);
    EXPECT_TRUE(logoShows(logoLit));
    EXPECT_TRUE(helpShows(help));
    saveArtefact(canvas.image(), "panel-logo-lit.png");
    host.hover(canvas.dc, kX + 67, kY + 67);
    EXPECT_TRUE(logoShows(logo));
    host.hover(canvas.dc, kX + 100, kY + 60);  // from the help button to empty panel space
    host.hover(canvas.dc, kX + 300, kY + 90);
    EXPECT_TRUE(helpShows(help));
    // Comparing the whole banner also requires the normal button pictures to match the banner's
    // own pixels at those places.
    EXPECT_TRUE(canvas.shows(banner, kX, kY, 360, 100)) << "both back to their normal look";
}

TEST_F(Panel, StaysDarkWhileCollapsedOrTheHostAsksForNoDrawing) {
    // The panel has to be placed first. Otherwise the pointer move would paint nothing for that
    // reason, and the collapsed flag would go untested.
    host.draw(canvas.dc, kUpdate);
    canvas.fill(kUntouched);
    host.information.flags = PF_ParamFlag_COLLAPSE_TWIRLY;
    host.hover(canvas.dc, kX + 80, kY + 60);
    EXPECT_TRUE(untouched()) << "collapsed";
    host.information.flags = 0;

    // The canvas is still blank from the fill above, so this one check covers both the draw that
    // must not paint and the pointer move after it.
    host.draw(canvas.dc, kUpdate, PF_EI_DONT_DRAW);
    host.hover(canvas.dc, kX + 80, kY + 60);
    EXPECT_TRUE(untouched()) << "no drawing asked";

    host.draw(canvas.dc, kUpdate);
    // Wipes the banner just drawn, so the lit button found below can only come from the pointer
    // move.
    canvas.fill(kUntouched);
    host.hover(canvas.dc, kX + 80, kY + 60);
    EXPECT_TRUE(helpShows(helpLit)) << "the next painting draw brings the buttons back";
}

TEST_F(Panel, HelpClickOpensTheDocumentationUpToTheHitAreaEdge) {
    host.draw(canvas.dc, kUpdate);
    host.click(canvas.dc, kX + 144, kY + 89);
    host.click(canvas.dc, kX + 143, kY + 89);
    ASSERT_TRUE(waitForShellLog(1));
    // The wait above ends as soon as one line exists. The pause gives a further launch time to
    // write its line before the log is counted.
    Sleep(200);
    const auto log = shellLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], documentationOf(host));
}

// The logo button runs the About command; the box is modal, so a second thread looks for it.
bool logoClickOpensAbout(PluginHarness &host, HDC dc, int h, int v) {
    bool opened = false;
    // The thread must be running before the click, because the click does not return while the box
    // is open and nobody else would close it.
    std::thread user([&] {
        const DWORD start = GetTickCount();
        HWND dialog = nullptr;
        // When no box opens, the loop runs for its full 1500 ms, so the expected miss costs that
        // long.
        while ((dialog = FindWindowA("#32770", "About Velumo")) == nullptr &&
               GetTickCount() - start < 1500) {
            Sleep(20);
        }
        opened = dialog != nullptr;
        // The key is posted, not sent, so it passes through the dialog's own message loop, which
        // turns Escape into cancel.
        if (opened) PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    host.click(dc, h, v);
    // Joining before the return makes the thread's write to opened visible here without a lock.
    user.join();
    return opened;
}

TEST_F(Panel, LogoClickOpensTheAboutBoxUpToTheHitAreaEdge) {
    host.draw(canvas.dc, kUpdate);
    EXPECT_TRUE(logoClickOpensAbout(host, canvas.dc, kX + 66, kY + 67));
    EXPECT_FALSE(logoClickOpensAbout(host, canvas.dc, kX + 67, kY + 67));
    EXPECT_TRUE(shellLog().empty());
}

TEST_F(Panel, ASecondHelpClickDuringALaunchOpensNothingMore) {
    host.draw(canvas.dc, kUpdate);
    // The hold has to exist before the first click, so that this launch is still under way when
    // the second click comes.
    ShellHold hold;
    host.click(canvas.dc, kX + 80, kY + 60);
    ASSERT_TRUE(hold.requestWaiting());
    host.click(canvas.dc, kX + 80, kY + 60);
    EXPECT_FALSE(hold.secondRequestArrives());
    EXPECT_EQ(hold.release(), std::vector<std::string>{documentationOf(host)});
    // The held request comes back from release() and leaves no line in the log, so a line
    // appearing here would belong to another launch.
    Sleep(300);
    EXPECT_TRUE(shellLog().empty()) << "a second launch ran after the first";
}

// The pictures every plug-in carries; only the banner differs, by the variant's name.
TEST(PanelPictures, EveryPluginCarriesThemAndItsOwnBanner) {
    const char *plugins[] = {"VelumoTheatre.AEX", "VelumoTableau.AEX", "VelumoDrape.AEX"};
    Image banners[3];
    for (int p = 0; p < 3; ++p) {
        // Loaded as data, the module gives access to its resources without running any of its
        // code.
        HMODULE module = LoadLibraryExA(plugins[p], nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr);
        const struct {
            int first, last, width, height;
        } sizes[] = {{123, 134, 18, 24},
                     {780, 780, 400, 300},
                     {781, 781, 360, 100},
                     {782, 783, 54, 54},
                     {784, 785, 73, 40}};
        for (const auto &s : sizes) {
            for (int id = s.first; id <= s.last; ++id) {
                // A missing bitmap comes back as a 0 by 0 image, so the size checks also catch an
                // absent resource.
                const Image image = loadBitmapImage(module, id);
                EXPECT_EQ(image.width, s.width) << plugins[p] << " bitmap " << id;
                EXPECT_EQ(image.height, s.height) << plugins[p] << " bitmap " << id;
            }
        }
        banners[p] = loadBitmapImage(module, 781);
        saveArtefact(banners[p], std::string("banner-") + plugins[p] + ".png");
        if (p == 0) saveArtefact(loadBitmapImage(module, 780), "about-picture.png");
        FreeLibrary(module);
    }
    // All three pairs are compared, since two banners that both differ from a third may still
    // equal each other.
    EXPECT_NE(banners[0].pixels, banners[1].pixels);
    EXPECT_NE(banners[1].pixels, banners[2].pixels);
    EXPECT_NE(banners[0].pixels, banners[2].pixels);
}
}  // namespace
