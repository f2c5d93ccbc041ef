// The About box of the real plug-ins, opened through `main` with PF_Cmd_ABOUT and driven from a
// second thread the way a user would: keys, clicks and the close box, posted as messages.
#include <windows.h>

// After the window types it needs.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "tests/ui/Pixels.h"
#include "tests/ui/PluginHarness.h"
#include "tests/ui/ShellHold.h"
#include "ui/Controls.h"
#include "ui/WebSite.h"

namespace {
const char *const kPlugins[] = {"VelumoTheatre.AEX", "VelumoTableau.AEX", "VelumoDrape.AEX"};

bool closesWithin(HWND dialog, DWORD timeoutMs = 5000) {
    const DWORD start = GetTickCount();
    while (IsWindow(dialog) && GetTickCount() - start < timeoutMs) Sleep(10);
    return !IsWindow(dialog);
}

std::string windowText(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

struct TooltipSearch {
    HWND control;
    std::string text;
};

// A tooltip window is owned by the control's dialog (a pop-up cannot be owned by a child), so
// the tooltips of the thread are asked which control their tool belongs to.
BOOL CALLBACK readTooltip(HWND window, LPARAM p) {
    TooltipSearch &s = *reinterpret_cast<TooltipSearch *>(p);
    char cls[64];
    GetClassNameA(window, cls, sizeof cls);
    if (strcmp(cls, TOOLTIPS_CLASSA) != 0) return TRUE;
    char text[1024] = {};
    TOOLINFOA tool = {};
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.lpszText = text;
    if (!SendMessageA(window, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&tool))) return TRUE;
    if (tool.hwnd != s.control) return TRUE;
    s.text = text;
    return FALSE;
}

// The text of the balloon tooltip that belongs to a control.
std::string tooltipOf(HWND control) {
    TooltipSearch search = {control, {}};
    EnumThreadWindows(GetWindowThreadProcessId(control, nullptr), readTooltip,
                      reinterpret_cast<LPARAM>(&search));
    return search.text;
}

HWND captureOf(HWND dialog) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
    return info.hwndCapture;
}

// A point inside the right cap of a button's face, clear of its centred caption: there the face
// shows the fill colour of its look.
uint32_t faceColour(HWND button) {
    const Image face = captureWindow(button);
    return face.width > 9 ? face.at(face.width - 9, 12) : 0xFFFFFFFF;
}

bool faceBecomes(HWND button, int r, int g, int b) {
    return waitUntil([&] { return closeTo(faceColour(button), r, g, b, 3); }, 3000);
}

LPARAM at(int x, int y) {
    return MAKELPARAM(x, y);
}

// Moves the real pointer too, so that the moves the window system makes up itself (when the
// capture changes hands, for one) agree with the posted ones; those come in after posted
// messages, so they are given time to arrive before the next step.
void pointTo(HWND control, int x, int y) {
    POINT p = {x, y};
    ClientToScreen(control, &p);
    SetCursorPos(p.x, p.y);
    PostMessageA(control, WM_MOUSEMOVE, 0, at(x, y));
    Sleep(200);
}

// Opens the About box of a plug-in through `main` and runs `script` on the dialog from a second
// thread. The script has to close the dialog; if it does not, the box is closed for it so the
// test ends, and the test fails.
void withAboutBox(const char *plugin, const std::function<void(HWND)> &script) {
    PluginHarness host;
    ASSERT_TRUE(host.load(plugin));
    bool found = false, closed = false;
    std::thread user([&] {
        HWND dialog = findAboutBox();
        found = dialog != nullptr;
        if (!found) return;
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), harnessMainWindow());
        EXPECT_FALSE(IsWindowEnabled(harnessMainWindow())) << "the box is modal";
        script(dialog);
        closed = closesWithin(dialog);
        if (!closed) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(host.send(PF_Cmd_ABOUT), PF_Err_NONE);
    user.join();
    EXPECT_TRUE(found) << "no About box appeared";
    EXPECT_TRUE(closed) << "the About box did not close";
    EXPECT_TRUE(IsWindowEnabled(harnessMainWindow()));
    WNDCLASSA cls;
    EXPECT_FALSE(GetClassInfoA(host.module, "MacStyleBtn", &cls))
        << "classes withdrawn after closing";
    EXPECT_FALSE(GetClassInfoA(host.module, "ContainerLinkC", &cls));
    host.unload();
}

struct CloseWay {
    const char *name;
    std::function<void(HWND)> close;
};

class AboutBoxCloses : public ::testing::TestWithParam<int> {};

const CloseWay kCloseWays[] = {
    {"Escape", [](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_ESCAPE, 0); }},
    {"Enter", [](HWND d) { PostMessageA(d, WM_KEYDOWN, VK_RETURN, 0); }},
    {"CloseBox", [](HWND d) { PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {"CloseButton",
     [](HWND d) {
         HWND close = GetDlgItem(d, IDCANCEL);
         PostMessageA(close, WM_MOUSEMOVE, 0, at(10, 10));
         PostMessageA(close, WM_LBUTTONDOWN, MK_LBUTTON, at(10, 10));
         PostMessageA(close, WM_LBUTTONUP, 0, at(10, 10));
     }},
};

// Each way of closing, on each plug-in in turn, after checking what the box shows.
TEST_P(AboutBoxCloses, ShowingTheVersionAndCaptions) {
    const CloseWay &way = kCloseWays[GetParam()];
    withAboutBox(kPlugins[GetParam() % 3], [&](HWND dialog) {
        EXPECT_EQ(windowText(dialog), "About Velumo");
        char version[16] = {};
        GetDlgItemTextA(dialog, 1033, version, sizeof version);
        EXPECT_STREQ(version, "1.5");
        const struct {
            int id;
            const char *caption;
            uint8_t isDefault;
        } buttons[] = {{IDCANCEL, "Close", 1}, {2002, "Tutorials", 0}, {1003, "Update", 0}};
        for (const auto &b : buttons) {
            const auto *data = reinterpret_cast<const ButtonData *>(
                GetWindowLongPtrA(GetDlgItem(dialog, b.id), GWLP_USERDATA));
            ASSERT_NE(data, nullptr) << b.caption;
            EXPECT_STREQ(data->text, b.caption);
            EXPECT_EQ(data->isDefault, b.isDefault);
            EXPECT_EQ(data->active, 1);
        }
        const auto *link = reinterpret_cast<const HyperlinkData *>(
            GetWindowLongPtrA(GetDlgItem(dialog, 1002), GWLP_USERDATA));
        ASSERT_NE(link, nullptr);
        EXPECT_STREQ(link->text, VELUMO_WEB_SITE);
        EXPECT_EQ(link->kind, kHyperlinkConfigured);
        way.close(dialog);
    });
}

INSTANTIATE_TEST_SUITE_P(Ways, AboutBoxCloses, ::testing::Range(0, 4),
                         [](const auto &info) { return std::string(kCloseWays[info.param].name); });

TEST(AboutBox, CarriesItsTooltipsAndLooksAsDrawn) {
    withAboutBox("VelumoTheatre.AEX", [](HWND dialog) {
        const struct {
            int id;
            const char *text;
        } tips[] = {{1002, "Visit our site and look at other plug-ins"},
                    {IDCANCEL, "Close About Window"},
                    {2002, "Visit tutorials page"},
                    {1003, "Check freshest version of this plug-in"}};
        for (const auto &t : tips) EXPECT_EQ(tooltipOf(GetDlgItem(dialog, t.id)), t.text) << t.id;

        ASSERT_TRUE(faceBecomes(GetDlgItem(dialog, IDCANCEL), 142, 196, 251)) << "default face";
        EXPECT_TRUE(faceBecomes(GetDlgItem(dialog, 2002), 232, 232, 232)) << "plain face";
        const Image client = captureWindow(dialog);
        EXPECT_TRUE(closeTo(client.at(3, 3), 232, 232, 232, 0)) << "the dialog's own brush";
        const Image link = captureWindow(GetDlgItem(dialog, 1002));
        bool linkBlue = false;
        for (uint32_t p : link.pixels)
            linkBlue = linkBlue || (red(p) < 80 && green(p) < 80 && blue(p) > 200);
        EXPECT_TRUE(linkBlue) << "the hyperlink is drawn in blue";
        saveArtefact(captureWindow(dialog), "about-box.png");
        PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    });
}

// Enter, press, release, enter again, leave: the faces follow, the capture is taken on entry
// and given back on leaving, and the release clicks.
TEST(AboutBox, ButtonFacesFollowAClick) {
    clearShellLog();
    withAboutBox("VelumoDrape.AEX", [](HWND dialog) {
        HWND tutorials = GetDlgItem(dialog, 2002);
        ASSERT_TRUE(faceBecomes(tutorials, 232, 232, 232));
        pointTo(tutorials, 20, 10);
        EXPECT_TRUE(faceBecomes(tutorials, 201, 216, 231)) << "hot";
        EXPECT_EQ(captureOf(dialog), tutorials);
        PostMessageA(tutorials, WM_LBUTTONDOWN, MK_LBUTTON, at(20, 10));
        EXPECT_TRUE(faceBecomes(tutorials, 95, 151, 208)) << "pressed";
        saveArtefact(captureWindow(dialog), "about-box-pressed.png");
        PostMessageA(tutorials, WM_LBUTTONUP, 0, at(20, 10));
        EXPECT_TRUE(faceBecomes(tutorials, 232, 232, 232)) << "at rest after the release";
        EXPECT_TRUE(waitForShellLog(1));
        pointTo(tutorials, 21, 10);
        EXPECT_TRUE(faceBecomes(tutorials, 201, 216, 231)) << "hot again";
        pointTo(tutorials, -5, 10);  // heard only through the capture
        EXPECT_TRUE(faceBecomes(tutorials, 232, 232, 232)) << "left";
        EXPECT_TRUE(waitUntil([&] { return captureOf(dialog) == nullptr; }));

        HWND close = GetDlgItem(dialog, IDCANCEL);  // the default button rests in its own look
        pointTo(close, 20, 10);
        EXPECT_TRUE(faceBecomes(close, 201, 216, 231));
        PostMessageA(close, WM_LBUTTONDOWN, MK_LBUTTON, at(20, 10));
        EXPECT_TRUE(faceBecomes(close, 95, 151, 208));
        pointTo(close, 200, 10);
        EXPECT_TRUE(faceBecomes(close, 142, 196, 251)) << "dragged off: default face, no click";
        EXPECT_TRUE(IsWindow(dialog));
        PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    const auto log = shellLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], VELUMO_WEB_SITE "/tutorials.php");
}

TEST(AboutBox, OpensTheWebPagesThroughTheShell) {
    clearShellLog();
    withAboutBox("VelumoTableau.AEX", [](HWND dialog) {
        // The link reacts to the press itself; no release follows.
        PostMessageA(GetDlgItem(dialog, 1002), WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
        ASSERT_TRUE(waitForShellLog(1));
        Sleep(100);  // the worker clears its flag just after the shell returns
        PostMessageA(GetDlgItem(dialog, 1003), WM_LBUTTONUP, 0, at(5, 5));
        ASSERT_TRUE(waitForShellLog(2));
        PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    const auto log = shellLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], VELUMO_WEB_SITE);
    EXPECT_EQ(log[1], VELUMO_WEB_SITE "/RegServer/updates/velumo/getupdates.php?vers=1%2E5");
}

TEST(AboutBox, DropsRequestsWhileALaunchIsUnderWay) {
    clearShellLog();
    ShellHold hold;
    withAboutBox("VelumoTheatre.AEX", [&](HWND dialog) {
        SendMessageA(dialog, WM_COMMAND, 2002, 0);  // Tutorials: its worker waits in the shell
        ASSERT_TRUE(hold.requestWaiting());
        SendMessageA(dialog, WM_COMMAND, 1003, 0);  // Update
        SendMessageA(dialog, WM_COMMAND, 1002, 0);  // the home page link
        EXPECT_FALSE(hold.secondRequestArrives());
        EXPECT_EQ(hold.release(), std::vector<std::string>{VELUMO_WEB_SITE "/tutorials.php"});
        Sleep(100);                                 // the worker clears its flag after the shell
        SendMessageA(dialog, WM_COMMAND, 1003, 0);  // once the launch is over, accepted again
        EXPECT_TRUE(waitForShellLog(1));
        PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    const auto log = shellLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], VELUMO_WEB_SITE "/RegServer/updates/velumo/getupdates.php?vers=1%2E5");
}
}  // namespace
