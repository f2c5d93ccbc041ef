// The Information panel's layout: its bitmaps, where its two buttons sit and where they answer
// the pointer, relative to the panel's top-left corner.
#pragma once

#include <stdint.h>

enum {
    kPanelBitmap = 781,
    kPanelWidth = 360,
    kPanelHeight = 100,
};

struct PanelPoint {
    int32_t x, y;
};

struct PanelButton {
    int32_t x, y, width, height;  // where the bitmap goes
    int32_t normalBitmap, hoverBitmap;
};

extern const PanelButton kLogoButton;  // opens the About box
extern const PanelButton kHelpButton;  // opens the documentation

// The hit area reaches one pixel beyond the bitmap to the right and at the bottom, both ends
// included.
bool insideHitArea(const PanelButton &button, PanelPoint origin, int32_t h, int32_t v);

// The part of the panel picture a draw copies for an update rectangle: the width follows the
// rectangle's right coordinate up to the picture's width; the height is the picture's own, so the
// copy never reaches below the control.
int32_t panelCopyWidth(int32_t updateRight);
int32_t panelCopyHeight();
