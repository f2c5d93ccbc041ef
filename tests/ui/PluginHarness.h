// A small stand-in for the host: loads a real plug-in file, answers the callbacks the user
// interface uses (the main window and the device context behind a drawing port) and sends
// commands through the plug-in's exported `main`.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "hostapi/pf_effect.h"

struct PluginHarness {
    HMODULE module = nullptr;
    PF_EffectEntry entry = nullptr;
    PF_UtilCallbacks utils = {};
    PF_InData in = {};
    PF_OutData out = {};
    PF_ParamDef information = {};  // params[1], the "Information" control
    PF_ParamDef *params[2] = {nullptr, &information};

    bool load(const char *file);  // loads and runs global setup
    void unload();
    PF_Err send(PF_Cmd cmd, void *extra = nullptr);

    // One event of the Effect Controls window for parameter `index`, drawing into `context`.
    PF_Err event(PF_EventType type, HDC context, int index = 1, A_long inFlags = 0,
                 PF_Rect update = {}, PF_Point point = {}, PF_WindowType window = PF_Window_EFFECT);
    PF_Err draw(HDC context, PF_Rect update, A_long inFlags = 0) {
        return event(PF_Event_DRAW, context, 1, inFlags, update);
    }
    PF_Err hover(HDC context, int h, int v) {
        return event(PF_Event_ADJUST_CURSOR, context, 1, 0, {}, PF_Point{A_short(v), A_short(h)});
    }
    PF_Err click(HDC context, int h, int v) {
        return event(PF_Event_DO_CLICK, context, 1, 0, {}, PF_Point{A_short(v), A_short(h)});
    }
    std::string folder() const;  // the plug-in file's folder, with its trailing separator
};

// The window the harness reports as the host's main window.
HWND harnessMainWindow();

// What the shell was asked to open since the last clear, one target a line (the launchers'
// shell seam writes them to a file instead of opening anything).
void clearShellLog();
// Points the shell seam back at the log file.
void useShellLogFile();
std::vector<std::string> shellLog();
// Waits until the log holds at least n entries; false after the timeout.
bool waitForShellLog(size_t n, DWORD timeoutMs = 5000);

// Polls a condition on the caller's thread, pumping its messages, until it holds or time runs out.
template <typename Condition>
bool waitUntil(Condition condition, DWORD timeoutMs = 5000) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(10);
    }
    return true;
}
