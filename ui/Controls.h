// The About box's own controls: the MacStyleBtn push button, the ContainerLinkC hyperlink and
// balloon tooltips. The classes and the drawing objects they share exist only while an About box
// is open: prepare them before the dialog is created, release them after it is destroyed.
#pragma once

#include <stdint.h>
#include <windows.h>

enum ButtonState : uint8_t { Normal = 0, Hot = 1, Pressed = 2, Default = 3 };

// Only a hyperlink whose kind is kHyperlinkConfigured draws or answers the mouse.
enum : uint8_t { kHyperlinkConfigured = 5 };

enum { kButtonPieceWidth = 18, kButtonPieceHeight = 24 };

// The record of one ContainerLinkC window, kept in its user data.
struct HyperlinkData {
    char *text;  // owned
    HWND window;
    int32_t controlId;
    int32_t width;
    int32_t height;
    uint8_t kind;
    uint8_t active;       // drawn as a link and clickable; otherwise a bold black label
    uint8_t leftAligned;  // otherwise centred
};

// The record of one MacStyleBtn window, kept in its user data.
struct ButtonData {
    char *text;  // owned
    HWND window;
    int32_t controlId;
    int32_t x, y;
    int32_t width, height;
    uint8_t state;      // a ButtonState
    uint8_t isDefault;  // 1: rests in Default, otherwise in Normal
    uint8_t active;     // reacts to the pointer and draws a black caption; otherwise grey, Normal
};

// Shared by both classes while an About box is open; also the About box's background.
extern HBRUSH dialogBrush;
extern HFONT labelFont;
extern HFONT hyperlinkFont;
extern HCURSOR handCursor;
extern HFONT buttonFont;

// The hyperlink class comes first: the button class borrows its brush.
void prepareHyperlinkClass();
void prepareButtonClass();
void releaseButtonClass();
void releaseHyperlinkClass();

// From the dialog's WM_INITDIALOG. Null, changing nothing, when the item is missing or of
// another class. Neither repaints.
HyperlinkData *configureHyperlink(HWND dialog, int32_t itemId, const char *text, uint8_t active,
                                  uint8_t leftAligned);
ButtonData *configureButton(HWND dialog, int32_t itemId, const char *text, uint8_t isDefault);

void addTooltip(HWND control, const char *text);

// The window's user data when its class is exactly className, otherwise null.
void *windowDataByClass(HWND window, const char *className);

// A copy of text that the record owns (the earlier copy is freed); an allocation failure keeps
// the earlier text.
void replaceOwnedText(char **slot, const char *text);

// Declares a control class of the plug-in module: arrow cursor, dialogBrush's colour as its
// background.
void registerControlClass(const char *className, WNDPROC procedure);

// Releases a record and its text when its window goes; the window keeps no dangling user data.
void freeControlRecord(HWND window, char *text, void *record);

// The messages both control classes answer alike, after their own: a child's command goes on to
// the dialog, the record (the window's user data) and its owned `text` go with the window, and
// everything else is the system's.
LRESULT commonControlMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, char *text);

// What a control's record takes from its window at creation.
void readControlLayout(HWND window, int32_t *controlId, int32_t *width, int32_t *height);

// A font of the controls: Arial, a cell height of 14 pixels, proof quality.
HFONT createControlFont(LONG weight, BYTE underline);
