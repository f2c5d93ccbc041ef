// MacStyleBtn: a pill-shaped push button drawn from three bitmap pieces per look. It takes the
// capture while the pointer is over it, so a release anywhere after entering clicks it, and
// leaving it gives the capture back.
#include <stdlib.h>
#include <string.h>

#include "host/ModuleState.h"
#include "ui/Controls.h"

HFONT buttonFont = nullptr;

namespace {
const char kButtonClass[] = "MacStyleBtn";

// Loading order: left cap, middle, right cap of Normal, Default, Hot and Pressed.
const WORD kPieceIds[12] = {124, 125, 123, 127, 128, 126, 130, 131, 129, 133, 134, 132};
// Filled by prepareButtonClass in the order of kPieceIds and owned here until releaseButtonClass.
HBITMAP pieces[12];

struct Face {
    HBITMAP left, middle, right;
};

// The table's order differs from the enum's: Hot is state 1 but look 2, so it takes pieces 6 to 8,
// resources 130, 131 and 129.
Face faceOf(uint8_t state) {
    int look = 0;  // the Normal pieces, also for a state outside the other three
    if (state == Hot) look = 2;
    if (state == Pressed) look = 3;
    if (state == Default) look = 1;
    return Face{pieces[3 * look], pieces[3 * look + 1], pieces[3 * look + 2]};
}

// Null before WM_CREATE has stored a record, when its allocation failed, and after WM_NCDESTROY,
// so callers check it.
ButtonData *recordOf(HWND window) {
    return reinterpret_cast<ButtonData *>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

uint8_t restState(const ButtonData *button) {
    return button->isDefault == 1 ? Default : Normal;
}

// RDW_UPDATENOW paints before returning, so callers set the new state first.
void redraw(HWND window) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// Composes the whole button off screen and copies it in one blit, so half-drawn pieces do not
// show. Bitmaps and font are borrowed.
void paintButton(HDC target, int x, int y, int width, int height, RECT textRect, uint8_t active,
                 const char *text, HBITMAP leftCap, HBITMAP rightCap, HBITMAP middle) {
    HDC face = CreateCompatibleDC(target);
    HDC piece = CreateCompatibleDC(target);
    HBITMAP canvas = CreateCompatibleBitmap(target, width, height);
    HGDIOBJ oldFace = SelectObject(face, canvas);
    HGDIOBJ oldPiece = SelectObject(piece, leftCap);
    BitBlt(face, 0, 0, kButtonPieceWidth, kButtonPieceHeight, piece, 0, 0, SRCCOPY);
    SelectObject(piece, rightCap);
    BitBlt(face, width - kButtonPieceWidth, 0, kButtonPieceWidth, kButtonPieceHeight, piece, 0, 0,
           SRCCOPY);
    SelectObject(piece, middle);
    // The caps keep their 18 pixels and the middle takes the rest: a button 100 wide stretches it
    // to 64.
    StretchBlt(face, kButtonPieceWidth, 0, width - 2 * kButtonPieceWidth, kButtonPieceHeight, piece,
               0, 0, kButtonPieceWidth, kButtonPieceHeight, SRCCOPY);
    SetBkMode(face, TRANSPARENT);
    if (!active) SetTextColor(face, RGB(127, 127, 127));
    textRect.top += 4;
    HGDIOBJ oldFont = SelectObject(face, buttonFont);
    if (text != nullptr) DrawTextA(face, text, -1, &textRect, DT_CENTER);
    SelectObject(face, oldFont);
    BitBlt(target, x, y, width, height, face, 0, 0, SRCCOPY);
    // A bitmap still selected into a context cannot be deleted, so the old objects go back first.
    SelectObject(piece, oldPiece);
    SelectObject(face, oldFace);
    DeleteObject(canvas);
    DeleteDC(piece);
    DeleteDC(face);
}

LRESULT onCreate(HWND window) {
    ButtonData *button = static_cast<ButtonData *>(calloc(1, sizeof(ButtonData)));
    if (button == nullptr) return 0;  // the window lives on, inert
    button->window = window;
    // calloc leaves x, y and active at 0, so until configureButton runs the button draws grey at
    // the corner and ignores pointer moves and presses.
    readControlLayout(window, &button->controlId, &button->width, &button->height);
    button->state = Normal;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(button));
    return 0;
}

LRESULT onMouseMove(HWND window, LPARAM lParam) {
    ButtonData *button = recordOf(window);
    if (button == nullptr || !button->active) return 0;
    // Under capture the pointer can lie left of or above the window; the signed cast reads 65535
    // as -1.
    const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    RECT client;
    GetClientRect(window, &client);
    // right and bottom are exclusive: in a client area 100 wide, x = 99 is inside and 100 outside.
    if (x >= client.right || x < client.left || y >= client.bottom || y < client.top) {
        // Only a button holding the capture hears of a pointer outside it.
        ReleaseCapture();
        button->state = restState(button);
        redraw(window);
    } else if (button->state != Hot) {
        // Capture makes later moves outside the window arrive here. A move after a press also
        // takes this branch and turns Pressed back to Hot.
        SetCapture(window);
        button->state = Hot;
        redraw(window);
    }
    return 0;
}

LRESULT onLeftButtonDown(HWND window) {
    ButtonData *button = recordOf(window);
    if (button == nullptr || !button->active) return 0;
    button->state = Pressed;
    redraw(window);
    return 0;
}

LRESULT onLeftButtonUp(HWND window) {
    ButtonData *button = recordOf(window);
    if (button == nullptr) return 0;
    button->state = restState(button);
    redraw(window);
    // Posted, not sent, so the dialog acts after this handler returns. The id fills the low word
    // and the code stays 0, which the About box needs to close.
    PostMessageA(GetParent(window), WM_COMMAND, static_cast<WPARAM>(button->controlId), 0);
    return 0;
}

LRESULT onPaint(HWND window) {
    PAINTSTRUCT paint;
    // Runs even without a record, because BeginPaint validates the region and WM_PAINT would
    // otherwise keep coming.
    HDC target = BeginPaint(window, &paint);
    const ButtonData *button = recordOf(window);
    if (button != nullptr) {
        RECT bounds;
        GetWindowRect(window, &bounds);
        // Moves the screen rectangle to the origin, as the caption is drawn in the canvas's own
        // coordinates.
        OffsetRect(&bounds, -bounds.left, -bounds.top);
        const Face face = faceOf(button->active ? button->state : static_cast<uint8_t>(Normal));
        paintButton(target, button->x, button->y, button->width, button->height, bounds,
                    button->active, button->text, face.left, face.right, face.middle);
    }
    EndPaint(window, &paint);
    return 0;
}

LRESULT CALLBACK buttonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return onCreate(window);
        case WM_MOUSEMOVE:
            return onMouseMove(window, lParam);
        case WM_LBUTTONDOWN:
            return onLeftButtonDown(window);
        case WM_LBUTTONUP:
            return onLeftButtonUp(window);
        case WM_PAINT:
            return onPaint(window);
        default: {
            const ButtonData *button = recordOf(window);
            // The caption goes along so that WM_NCDESTROY can free it with the record.
            return commonControlMessage(window, message, wParam, lParam,
                                        button != nullptr ? button->text : nullptr);
        }
    }
}
}  // namespace

void prepareButtonClass() {
    buttonFont = createControlFont(FW_BOLD, 0);
    for (int i = 0; i < 12; ++i)
        pieces[i] = LoadBitmapA(moduleInstance, MAKEINTRESOURCEA(kPieceIds[i]));
    registerControlClass(kButtonClass, buttonProc);
}

void releaseButtonClass() {
    if (buttonFont != nullptr) DeleteObject(buttonFont);
    buttonFont = nullptr;
    // Succeeds only when no window of the class is left, so the dialog must be gone.
    UnregisterClassA(kButtonClass, moduleInstance);
    for (HBITMAP &piece : pieces) {
        if (piece != nullptr) DeleteObject(piece);
        piece = nullptr;
    }
}

ButtonData *configureButton(HWND dialog, int32_t itemId, const char *text, uint8_t isDefault) {
    HWND item = GetDlgItem(dialog, itemId);
    if (item == nullptr) return nullptr;
    ButtonData *button = static_cast<ButtonData *>(windowDataByClass(item, kButtonClass));
    if (button == nullptr) return nullptr;
    button->isDefault = isDefault;
    button->state = restState(button);
    button->active = 1;
    replaceOwnedText(&button->text, text);
    return button;
}
