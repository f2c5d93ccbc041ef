// Balloon tooltips. The common controls belong to the host process: the plug-in relies on the
// host having loaded them, and without the class a control simply goes without its tooltip.
#include <stddef.h>
#include <string.h>
#include <windows.h>

// The common controls header needs the window types above it.
#include <commctrl.h>

#include "host/ModuleState.h"
#include "ui/Controls.h"

namespace {
// The record up to and including the application value, the layout every common controls
// version since the host's oldest knows: 44 bytes on 32-bit Windows, wider where pointers are.
constexpr UINT kToolInfoSize = offsetof(TOOLINFOA, lParam) + sizeof(LPARAM);
static_assert(sizeof(void *) != 4 || kToolInfoSize == 44, "TOOLINFOA as the host knows it");
}  // namespace

void addTooltip(HWND control, const char *text) {
    if (control == nullptr || text == nullptr) return;
    HWND tip = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "tooltips_class32", nullptr,
                               WS_POPUP | WS_CAPTION | TTS_BALLOON | TTS_NOPREFIX, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, control, nullptr,
                               moduleInstance, nullptr);
    if (tip == nullptr) return;
    SetWindowPos(tip, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    TOOLINFOA tool;
    memset(&tool, 0, sizeof tool);
    tool.cbSize = kToolInfoSize;
    tool.uFlags = TTF_SUBCLASS | TTF_TRANSPARENT | TTF_CENTERTIP;
    tool.hwnd = control;
    tool.uId = 0;
    GetClientRect(control, &tool.rect);
    tool.lpszText = const_cast<char *>(text);
    SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, 100);
}
