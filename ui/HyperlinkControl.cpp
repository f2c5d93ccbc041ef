// ContainerLinkC: one line of text drawn as a hyperlink or as a bold label. A press on an active
// link tells the dialog at once, before the button comes up.
#include <stdlib.h>
#include <string.h>

#include "host/ModuleState.h"
#include "ui/Controls.h"

// Painting uses the brush and both fonts; they are null until prepareHyperlinkClass runs and again
// after releaseHyperlinkClass.
HBRUSH dialogBrush = nullptr;
HFONT labelFont = nullptr;
HFONT hyperlinkFont = nullptr;
HCURSOR handCursor = nullptr;

namespace {
const char kHyperlinkClass[] = "ContainerLinkC";

// Null before onCreate has stored a record, for messages that arrive earlier, and for good if its
// allocation failed, so callers test the result.
HyperlinkData *recordOf(HWND window) {
    return reinterpret_cast<HyperlinkData *>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

bool isLive(const HyperlinkData *link) {
    return link != nullptr && link->kind == kHyperlinkConfigured;
}

LRESULT onCreate(HWND window) {
    HyperlinkData *link = static_cast<HyperlinkData *>(calloc(1, sizeof(HyperlinkData)));
    if (link == nullptr) return 0;  // the window lives on, inert
    link->window = window;
    readControlLayout(window, &link->controlId, &link->width, &link->height);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(link));
    return 0;
}

// Composes the line in an off-screen bitmap and copies it over in one step, so the window never
// shows a cleared background without its text.
void paintText(HDC target, const HyperlinkData *link) {
    HDC memory = CreateCompatibleDC(target);
    HBITMAP canvas = CreateCompatibleBitmap(target, link->width, link->height);
    HGDIOBJ oldBitmap = SelectObject(memory, canvas);
    RECT client;
    GetClientRect(link->window, &client);
    FillRect(memory, &client, dialogBrush);
    // The font goes in before the text is measured, because the extent depends on it.
    HGDIOBJ oldFont = SelectObject(memory, link->active ? hyperlinkFont : labelFont);
    SetTextColor(memory, link->active ? RGB(0, 0, 255) : RGB(0, 0, 0));
    const int length = static_cast<int>(strlen(link->text));
    SIZE extent = {0, 0};
    GetTextExtentPointA(memory, link->text, length, &extent);
    SetBkMode(memory, TRANSPARENT);
    // Centring halves the spare width: text of 120 pixels in a control of 200 starts at x = 40.
    // Text wider than the control gets a negative x and is cut at both ends.
    const int x = link->leftAligned ? 0 : (link->width - extent.cx) / 2;
    const int y = (link->height - extent.cy) / 2;
    TextOutA(memory, x, y, link->text, length);
    SelectObject(memory, oldFont);
    BitBlt(target, 0, 0, link->width, link->height, memory, 0, 0, SRCCOPY);
    // A bitmap should not be deleted while a device context holds it, so the old one goes back
    // first.
    SelectObject(memory, oldBitmap);
    DeleteObject(canvas);
    DeleteDC(memory);
}

LRESULT onPaint(HWND window) {
    PAINTSTRUCT paint;
    // BeginPaint and EndPaint run even with nothing to draw: they validate the update region,
    // without which Windows would keep sending WM_PAINT.
    HDC target = BeginPaint(window, &paint);
    const HyperlinkData *link = recordOf(window);
    if (isLive(link) && link->text != nullptr) paintText(target, link);
    EndPaint(window, &paint);
    return 0;
}

LRESULT onMouseMove(HWND window) {
    const HyperlinkData *link = recordOf(window);
    if (isLive(link) && handCursor != nullptr && link->active) SetCursor(handCursor);
    return 0;
}

LRESULT onLeftButtonDown(HWND window) {
    const HyperlinkData *link = recordOf(window);
    if (isLive(link) && link->active) {
        // Sent, not posted, so the dialog has handled the command before this returns. The last
        // argument carries no window handle, which leaves the id as the dialog's only way to tell
        // links apart.
        SendMessageA(GetParent(window), WM_COMMAND, static_cast<WPARAM>(link->controlId), 0);
    }
    return 0;
}

LRESULT CALLBACK hyperlinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return onCreate(window);
        case WM_PAINT:
            return onPaint(window);
        case WM_MOUSEMOVE:
            return onMouseMove(window);
        case WM_LBUTTONDOWN:
            return onLeftButtonDown(window);
        default: {
            const HyperlinkData *link = recordOf(window);
            return commonControlMessage(window, message, wParam, lParam,
                                        link != nullptr ? link->text : nullptr);
        }
    }
}
}  // namespace

void prepareHyperlinkClass() {
    dialogBrush = CreateSolidBrush(RGB(232, 232, 232));
    labelFont = createControlFont(FW_BOLD, 0);
    hyperlinkFont = createControlFont(FW_NORMAL, 1);
    registerControlClass(kHyperlinkClass, hyperlinkProc);
    handCursor = LoadCursorA(nullptr, IDC_HAND);
}

// Call this once the controls are gone: they paint with these objects, and Windows refuses to
// unregister a class that still has windows.
void releaseHyperlinkClass() {
    // The hand cursor is the system's shared one; it is not ours to destroy.
    if (dialogBrush != nullptr) DeleteObject(dialogBrush);
    if (labelFont != nullptr) DeleteObject(labelFont);
    if (hyperlinkFont != nullptr) DeleteObject(hyperlinkFont);
    dialogBrush = nullptr, labelFont = nullptr, hyperlinkFont = nullptr;
    UnregisterClassA(kHyperlinkClass, moduleInstance);
}

// Turns a created control into a link or label, and may be called again to change it. Returns null
// when the dialog has no such item or no record is found for it. It requests no repaint itself.
HyperlinkData *configureHyperlink(HWND dialog, int32_t itemId, const char *text, uint8_t active,
                                  uint8_t leftAligned) {
    HWND item = GetDlgItem(dialog, itemId);
    if (item == nullptr) return nullptr;
    HyperlinkData *link = static_cast<HyperlinkData *>(windowDataByClass(item, kHyperlinkClass));
    if (link == nullptr) return nullptr;
    link->kind = kHyperlinkConfigured;
    link->active = active;
    replaceOwnedText(&link->text, text);
    link->leftAligned = leftAligned;
    return link;
}
