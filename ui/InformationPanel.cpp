// The "Information" control in the host's effect controls: the panel picture with a logo button
// (the About box) and a help button (the documentation), both lit while the pointer is over them.
#include "host/Commands.h"
#include "host/ModuleState.h"
#include "ui/Launchers.h"
#include "ui/PanelGeometry.h"

namespace {
enum { kInformationIndex = 1 };

// Shared by every instance of the effect: the last painted panel's corner is the one that counts.
PanelPoint panelOrigin = {0, 0};
// No hover redraws until a draw has placed the panel, nor while the host asks for no drawing.
bool panelDrawSuppressed = true;

// Every call loads the bitmap afresh; the panel keeps nothing between events.
void blitBitmap(HDC target, int x, int y, int width, int height, int bitmapId) {
    HDC memory = CreateCompatibleDC(target);
    HBITMAP bitmap = LoadBitmapA(moduleInstance, MAKEINTRESOURCEA(bitmapId));
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(target, x, y, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

bool inEffectWindow(const PF_EventExtra *extra) {
    return extra->contextH != nullptr && extra->contextH->w_type == PF_Window_EFFECT;
}

HDC deviceContextOf(PF_InData *in_data, const PF_EventExtra *extra) {
    HDC context = nullptr;
    if (extra->contextH == nullptr) return nullptr;
    if (PF_GET_CGRAF_DATA(extra->contextH->port, PF_CGrafData_HDC, &context) != PF_Err_NONE) {
        return nullptr;
    }
    return context;
}

void drawButton(HDC context, const PanelButton &button, bool lit) {
    blitBitmap(context, panelOrigin.x + button.x, panelOrigin.y + button.y, button.width,
               button.height, lit ? button.hoverBitmap : button.normalBitmap);
}

void onPanelDraw(PF_InData *in_data, PF_EventExtra *extra) {
    if (extra->evt_in_flags & PF_EI_DONT_DRAW) {
        panelDrawSuppressed = true;
        return;
    }
    HDC context = deviceContextOf(in_data, extra);
    if (context == nullptr || !inEffectWindow(extra)) return;
    panelDrawSuppressed = false;
    const PF_Rect &area = extra->u.draw.update_rect;
    panelOrigin = PanelPoint{area.left, area.top};
    blitBitmap(context, area.left, area.top, panelCopyWidth(area.right), panelCopyHeight(),
               kPanelBitmap);
}

void onPanelHover(PF_InData *in_data, PF_ParamDef *params[], PF_EventExtra *extra) {
    if (params != nullptr && params[kInformationIndex] != nullptr &&
        (params[kInformationIndex]->flags & PF_ParamFlag_COLLAPSE_TWIRLY)) {
        return;
    }
    if (panelDrawSuppressed || !inEffectWindow(extra)) return;
    HDC context = deviceContextOf(in_data, extra);
    if (context == nullptr) return;
    const PF_Point pointer = extra->u.adjust_cursor.screen_point;
    drawButton(context, kHelpButton, insideHitArea(kHelpButton, panelOrigin, pointer.h, pointer.v));
    drawButton(context, kLogoButton, insideHitArea(kLogoButton, panelOrigin, pointer.h, pointer.v));
}

void onPanelClick(PF_HANDLER_ARGS, PF_EventExtra *extra) {
    if (!inEffectWindow(extra)) return;
    const PF_Point click = extra->u.do_click.screen_point;
    if (insideHitArea(kHelpButton, panelOrigin, click.h, click.v)) openDocumentation(0);
    if (insideHitArea(kLogoButton, panelOrigin, click.h, click.v)) {
        about(in_data, out_data, params, output);
    }
}
}  // namespace

PF_Err handleEvent(PF_HANDLER_ARGS, PF_EventExtra *extra) {
    if (extra == nullptr) return PF_Err_NONE;
    switch (extra->e_type) {
        case PF_Event_DO_CLICK:
            onPanelClick(in_data, out_data, params, output, extra);
            break;
        case PF_Event_DRAW:
            if (extra->effect_win.index == kInformationIndex) onPanelDraw(in_data, extra);
            break;
        case PF_Event_ADJUST_CURSOR:
            if (extra->effect_win.index == kInformationIndex) onPanelHover(in_data, params, extra);
            break;
        default:
            break;
    }
    return PF_Err_NONE;
}
