// The About command and its modal dialog (resource 7771): picture, version, credits, a link to
// the maker's site and the Update, Tutorials and Close buttons.
#include "host/Commands.h"
#include "host/ModuleState.h"
#include "ui/Controls.h"
#include "ui/Launchers.h"
#include "ui/WebAddresses.h"

namespace {
enum {
    kAboutDialog = 7771,
    kHomeLink = 1002,
    kTutorialsButton = 2002,
    kUpdateButton = 1003,
    kVersionLabel = 1033,
};

// Composed only while no worker runs, so the worker that reads it sees it unchanged.
char updateCheckAddress[kUpdateCheckCapacity];

// Runs once the template's controls exist, so the configure calls can find their records. TRUE
// lets the system choose the first focus.
INT_PTR onInitDialog(HWND dialog) {
    // The label is the address itself, the same constant the click opens.
    configureHyperlink(dialog, kHomeLink, kHomePageAddress, 1, 1);
    configureButton(dialog, IDCANCEL, "Close", 1);
    configureButton(dialog, kTutorialsButton, "Tutorials", 0);
    configureButton(dialog, kUpdateButton, "Update", 0);
    addTooltip(GetDlgItem(dialog, kHomeLink), "Visit our site and look at other plug-ins");
    addTooltip(GetDlgItem(dialog, IDCANCEL), "Close About Window");
    addTooltip(GetDlgItem(dialog, kTutorialsButton), "Visit tutorials page");
    addTooltip(GetDlgItem(dialog, kUpdateButton), "Check freshest version of this plug-in");
    SetDlgItemTextA(dialog, kVersionLabel, kVersionText);
    return TRUE;
}

void checkForUpdates() {
    // Must come before composing: a running worker may still be reading updateCheckAddress, so a
    // click meanwhile does nothing.
    if (launcherBusy.load() != 0) return;
    if (composeUpdateCheckAddress(kVersionText, updateCheckAddress, sizeof updateCheckAddress)) {
        openWebPage(updateCheckAddress);
    }
}

INT_PTR onCommand(HWND dialog, WPARAM wParam) {
    // MacStyleBtn posts its id alone, which leaves the notification code at 0.
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
        case kHomeLink:
            openWebPage(kHomePageAddress);
            return TRUE;
        case kTutorialsButton:
            openWebPage(kTutorialsAddress);
            return TRUE;
        case kUpdateButton:
            checkForUpdates();
            return TRUE;
        case IDOK:
        case IDCANCEL:
            // Enter and Escape arrive as IDOK and IDCANCEL, also with code 0, so they close the
            // box like the button does.
            if (code != 0) return TRUE;
            EndDialog(dialog, id);
            return FALSE;
        default:
            return TRUE;
    }
}

// The returned brush fills behind the label, and the transparent mode keeps its text from painting
// a box of another colour.
INT_PTR onCtlColorStatic(HDC context) {
    SetTextColor(context, RGB(50, 55, 60));
    SetBkMode(context, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(dialogBrush);
}

INT_PTR CALLBACK aboutBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return onInitDialog(dialog);
        case WM_COMMAND:
            return onCommand(dialog, wParam);
        case WM_DESTROY:
            return TRUE;
        case WM_CTLCOLORDLG:
            // The colour messages are among the few whose result a dialog procedure returns
            // directly, here as a brush handle.
            return reinterpret_cast<INT_PTR>(dialogBrush);
        case WM_CTLCOLORSTATIC:
            return onCtlColorStatic(reinterpret_cast<HDC>(wParam));
        default:
            (void)lParam;
            return FALSE;
    }
}
}  // namespace

PF_Err about(PF_HANDLER_ARGS) {
    (void)out_data, (void)params, (void)output;
    // A fresh query: the host may have changed its main window since global setup.
    HWND owner = nullptr;
    in_data->utils->get_platform_data(in_data->effect_ref, PF_PlatData_MAIN_WND, &owner);
    prepareHyperlinkClass();
    prepareButtonClass();
    // Returns only after the dialog is destroyed, so no control still uses the shared fonts, brush
    // and bitmaps when they are released, in the reverse order of preparation.
    DialogBoxParamA(moduleInstance, MAKEINTRESOURCEA(kAboutDialog), owner, aboutBoxProc, 0);
    releaseButtonClass();
    releaseHyperlinkClass();
    return PF_Err_NONE;
}
