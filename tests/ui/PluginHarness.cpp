/*
 * Plays the host for a real plug-in: loads the module, finds its entry point and sends it commands
 * with the two callbacks it may use. Events are packed into the host's structures and go through
 * the same send call as setup and setdown. The same in, out and params are passed on every call,
 * so state carries over as it would in a host. Page launches are observed through a log file,
 * whose path is put in the environment when the program starts, before any plug-in is loaded.
 */
#include "tests/ui/PluginHarness.h"

#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <fstream>

namespace {
PF_Err PF_CALL getPlatformData(PF_ProgPtr, PF_PlatDataID which, void *data) {
    // Any other request gets an error, so a plug-in cannot quietly come to depend on data this
    // harness does not supply.
    if (which != PF_PlatData_MAIN_WND) return PF_Err_BAD_CALLBACK_PARAM;
    *static_cast<HWND *>(data) = harnessMainWindow();
    return PF_Err_NONE;
}

// The harness's drawing ports are device contexts themselves.
PF_Err PF_CALL getCgrafData(PF_ProgPtr, PF_PortRef port, PF_CGrafDataSelector selector,
                            void *data) {
    if (selector != PF_CGrafData_HDC) return PF_Err_BAD_CALLBACK_PARAM;
    *static_cast<HDC *>(data) = static_cast<HDC>(port);
    return PF_Err_NONE;
}

// Built from the current directory on every call, while the environment keeps the path from
// program start. Changing directory in between would make the tests read a different file from the
// one named there.
std::string shellLogPath() {
    char folder[MAX_PATH];
    GetCurrentDirectoryA(sizeof folder, folder);
    return std::string(folder) + "\\ui-window-test-shell.log";
}

// A crash ends the test program with a message instead of waiting for a debugger.
LONG WINAPI reportCrash(EXCEPTION_POINTERS *info) {
    fprintf(stderr, "crash: exception %08lx at %p\n", info->ExceptionRecord->ExceptionCode,
            info->ExceptionRecord->ExceptionAddress);
    // The code addresses on the stack, with their modules, to tell where the crash came from.
#if defined(_WIN64)
    const uintptr_t *stack = reinterpret_cast<const uintptr_t *>(info->ContextRecord->Rsp);
#else
    const uintptr_t *stack = reinterpret_cast<const uintptr_t *>(info->ContextRecord->Esp);
#endif
    // This is a scan, not a true unwind: of the first 512 stack words, up to 12 that point into a
    // loaded module are printed. Leftover values from earlier calls can appear among them.
    for (int i = 0, shown = 0; i < 512 && shown < 12; ++i) {
        HMODULE owner = nullptr;
        if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                    GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCSTR>(stack[i]), &owner)) {
            continue;
        }
        char name[MAX_PATH] = {};
        GetModuleFileNameA(owner, name, sizeof name);
        // The offset from the module's base stays the same wherever the module was loaded, so it
        // can be looked up in a map file.
        fprintf(stderr, "  %p %s+%llx\n", reinterpret_cast<void *>(stack[i]), name,
                static_cast<unsigned long long>(stack[i] - reinterpret_cast<uintptr_t>(owner)));
        ++shown;
    }
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The host loads the common controls before any plug-in; the tooltips rely on it.
struct HostProcess {
    // Runs during static initialisation, so the crash filter, the controls and the log path are
    // ready before the first test.
    HostProcess() {
        SetUnhandledExceptionFilter(reportCrash);
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        useShellLogFile();
    }
} hostProcess;
}  // namespace

HWND harnessMainWindow() {
    // Created on the first call and kept for the whole run. It belongs to the thread that made
    // that call, and only that thread can handle its messages.
    static HWND window =
        CreateWindowExA(0, "STATIC", "Velumo test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                        640, 480, nullptr, nullptr, nullptr, nullptr);
    return window;
}

namespace {
// The title is read last: reading it from a window of this process asks that window's thread,
// which may be busy waiting for the caller.
BOOL CALLBACK matchAboutBox(HWND window, LPARAM found) {
    // Returning TRUE continues the enumeration and FALSE ends it, so the first match is the one
    // kept.
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char cls[64] = {}, title[64] = {};
    if (process != GetCurrentProcessId()) return TRUE;
    GetClassNameA(window, cls, sizeof cls);
    if (strcmp(cls, "#32770") != 0) return TRUE;
    GetWindowTextA(window, title, sizeof title);
    if (strcmp(title, "About Velumo") != 0) return TRUE;
    *reinterpret_cast<HWND *>(found) = window;
    return FALSE;
}
}  // namespace

HWND findAboutBox(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        HWND found = nullptr;
        EnumWindows(matchAboutBox, reinterpret_cast<LPARAM>(&found));
        // The search runs at least once, even with a timeout of 0, and gives null when time runs
        // out. The unsigned subtraction stays right when the tick counter wraps.
        if (found != nullptr || GetTickCount() - start > timeoutMs) return found;
        Sleep(20);
    }
}

bool PluginHarness::load(const char *file) {
    module = LoadLibraryA(file);
    if (module == nullptr) return false;
    entry =
        reinterpret_cast<PF_EffectEntry>(reinterpret_cast<void *>(GetProcAddress(module, "main")));
    if (entry == nullptr) return false;
    // The callbacks must be in place before the setup command below, which may already use them.
    utils.get_platform_data = getPlatformData;
    utils.get_cgraf_data = getCgrafData;
    in.utils = &utils;
    in.effect_ref = reinterpret_cast<PF_ProgPtr>(this);
    return send(PF_Cmd_GLOBAL_SETUP) == PF_Err_NONE;
}

void PluginHarness::unload() {
    if (module != nullptr) {
        // The plug-in has to clean up while its code is still mapped. Clearing module afterwards
        // makes a second unload do nothing.
        send(PF_Cmd_GLOBAL_SETDOWN);
        FreeLibrary(module);
    }
    module = nullptr;
}

PF_Err PluginHarness::send(PF_Cmd cmd, void *extra) {
    return entry(cmd, &in, &out, params, nullptr, extra);
}

// Any plug-in error, and any out flag set, comes back as the one code
// PF_Err_INTERNAL_STRUCT_DAMAGED. Callers can tell success from failure, but not which error it
// was.
PF_Err PluginHarness::event(PF_EventType type, HDC context, int index, A_long inFlags,
                            PF_Rect update, PF_Point point, PF_WindowType window) {
    PF_Context ctx = {};
    ctx.w_type = window;
    ctx.port = context;
    PF_EventExtra extra = {};
    extra.contextH = &ctx;
    extra.e_type = type;
    extra.effect_win.index = index;
    extra.evt_in_flags = inFlags;
    // Only the argument that belongs to the event type is passed on: a draw ignores the point,
    // while clicks and pointer moves ignore the rectangle.
    if (type == PF_Event_DRAW) extra.u.draw.update_rect = update;
    if (type == PF_Event_DO_CLICK) extra.u.do_click.screen_point = point;
    if (type == PF_Event_ADJUST_CURSOR) extra.u.adjust_cursor.screen_point = point;
    const PF_Err err = send(PF_Cmd_EVENT, &extra);
    // No handler may touch what the host reads back.
    return err != PF_Err_NONE || extra.evt_out_flags != 0 ? PF_Err_INTERNAL_STRUCT_DAMAGED : err;
}

std::string PluginHarness::folder() const {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module, path, sizeof path);
    std::string s(path, n);
    // Keeps the final backslash, so a file name can be appended directly: "D:\Effects\A.AEX" gives
    // "D:\Effects\".
    return s.substr(0, s.find_last_of('\\') + 1);
}

void useShellLogFile() {
    _putenv_s("VELUMO_SHELL_LOG", shellLogPath().c_str());
}

void clearShellLog() {
    fclose(fopen(shellLogPath().c_str(), "w"));
}

std::vector<std::string> shellLog() {
    std::vector<std::string> lines;
    std::ifstream in(shellLogPath());
    for (std::string line; std::getline(in, line);) {
        // Only lines starting with "open " count, and those five characters are cut off to leave
        // the target. A file that cannot be read gives an empty list.
        if (line.rfind("open ", 0) == 0) lines.push_back(line.substr(5));
    }
    return lines;
}

// n is the total since the log was last cleared, not the number of new lines. The file is read
// again at each check.
bool waitForShellLog(size_t n, DWORD timeoutMs) {
    return waitUntil([&] { return shellLog().size() >= n; }, timeoutMs);
}
