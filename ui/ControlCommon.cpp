// What the two control classes share: owned caption copies, fonts and finding a record by class.
#include <stdlib.h>
#include <string.h>

#include "host/ModuleState.h"
#include "ui/Controls.h"

void replaceOwnedText(char **slot, const char *text) {
    if (text == nullptr) return;
    const size_t n = strlen(text) + 1;
    char *copy = static_cast<char *>(malloc(n));
    if (copy == nullptr) return;
    memcpy(copy, text, n);
    free(*slot);
    *slot = copy;
}

HFONT createControlFont(LONG weight, BYTE underline) {
    LOGFONTA font;
    memset(&font, 0, sizeof font);
    font.lfHeight = 14;  // positive: the cell height in pixels
    font.lfWeight = weight;
    font.lfUnderline = underline;
    font.lfQuality = PROOF_QUALITY;
    strcpy(font.lfFaceName, "Arial");
    return CreateFontIndirectA(&font);
}

void *windowDataByClass(HWND window, const char *className) {
    char name[64];
    if (GetClassNameA(window, name, sizeof name) == 0) return nullptr;
    if (strcmp(name, className) != 0) return nullptr;
    return reinterpret_cast<void *>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void registerControlClass(const char *className, WNDPROC procedure) {
    WNDCLASSA cls;
    memset(&cls, 0, sizeof cls);
    cls.lpfnWndProc = procedure;
    cls.hInstance = moduleInstance;
    cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // The system deletes a class's background brush when the class is withdrawn, so each class
    // paints with a copy of dialogBrush of its own: dialogBrush itself is deleted by its owner.
    LOGBRUSH colour;
    cls.hbrBackground = GetObjectA(dialogBrush, sizeof colour, &colour) == sizeof colour
                            ? CreateBrushIndirect(&colour)
                            : nullptr;
    cls.lpszClassName = className;
    // A failure leaves the dialog without the control, nothing worse.
    if (RegisterClassA(&cls) == 0 && cls.hbrBackground != nullptr) {
        DeleteObject(cls.hbrBackground);
    }
}

void freeControlRecord(HWND window, char *text, void *record) {
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    free(text);
    free(record);
}

LRESULT commonControlMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, char *text) {
    switch (message) {
        case WM_COMMAND:
            PostMessageA(GetParent(window), message, wParam, lParam);
            return 0;
        case WM_NCDESTROY: {
            void *record = reinterpret_cast<void *>(GetWindowLongPtrA(window, GWLP_USERDATA));
            if (record != nullptr) freeControlRecord(window, text, record);
            DefWindowProcA(window, WM_NCDESTROY, wParam, lParam);
            return 0;
        }
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

void readControlLayout(HWND window, int32_t *controlId, int32_t *width, int32_t *height) {
    RECT client;
    GetClientRect(window, &client);
    *controlId = GetWindowLongA(window, GWL_ID);
    *width = client.right - client.left;
    *height = client.bottom - client.top;
}
