/*
 * Places buttons relative to the panel's corner for hit tests, and limits the copied picture area.
 */
#include "ui/PanelGeometry.h"

const PanelButton kLogoButton = {12, 13, 54, 54, 782, 783};
const PanelButton kHelpButton = {70, 49, 73, 40, 784, 785};

bool insideHitArea(const PanelButton &button, PanelPoint origin, int32_t h, int32_t v) {
    const int32_t left = origin.x + button.x, top = origin.y + button.y;
    // With the origin at (0, 0), the logo button answers h from 12 to 66.
    return h >= left && h <= left + button.width && v >= top && v <= top + button.height;
}

int32_t panelCopyWidth(int32_t updateRight) {
    return updateRight < kPanelWidth ? updateRight : kPanelWidth;
}

int32_t panelCopyHeight() {
    return kPanelHeight;
}
