// DefDlgProcA: the dialog class's procedure around the dialog procedure.
#include <win/controls.h>
#include <win/dc.h>
#include <win/dialog.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/msgbox.h>
#include <win/winstate.h>

#include "controls_internal.h"
#include "dialog_internal.h"

namespace win {
namespace user {
namespace {

// Messages whose answer is the dialog procedure's own, not DWLP_MSGRESULT.
bool answersDirectly(UINT message) {
    // These messages return a value of their own, a focus flag or a brush handle, directly from
    // the dialog procedure; the WM_CTLCOLOR messages form one unbroken range.
    return message == WM_INITDIALOG ||
           (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC);
}

void setDefaultButton(HWND dialog, DialogData& d, WORD id) {
    // The old default button is restyled only when the id really changes; 0 means there was none.
    if (d.defId != 0 && d.defId != id) {
        if (HWND old = GetDlgItem(dialog, d.defId))
            SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    }
    d.defId = id;
    if (HWND now = GetDlgItem(dialog, id)) SendMessageA(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void restoreFocus(HWND dialog, DialogData& d) {
    HWND target = d.lastFocus;
    // The remembered control may have been destroyed or moved out of the dialog since. The dialog
    // itself is refused too, because focusing it would bring WM_SETFOCUS and lead back here.
    if (!target || !IsWindow(target) || !isSelfOrDescendant(target, dialog) || target == dialog) {
        target = GetNextDlgTabItem(dialog, HWND(), FALSE);
    }
    if (target) focusControl(target);
}

LRESULT eraseDialog(HWND dialog, HDC dc) {
    // Sent to the dialog itself so that its dialog procedure can choose the brush before the
    // default does.
    HBRUSH brush(static_cast<uint32_t>(SendMessageA(
        dialog, WM_CTLCOLORDLG, static_cast<WPARAM>(dc.value), static_cast<LPARAM>(dialog.value))));
    if (!brush) brush = defaultColours(WM_CTLCOLORDLG, dc);
    RECT box;
    // Only the clip box is filled, since nothing outside it would show.
    if (GetClipBox(dc, &box) == RGN_ERROR) return 0;
    FillRect(dc, &box, brush);
    return 1;
}

}  // namespace
}  // namespace user

LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    // Holding the shared_ptr keeps the data alive even if the dialog procedure destroys the dialog
    // during this call.
    std::shared_ptr<user::DialogData> d = user::dialogData(dialog);
    DLGPROC proc = nullptr;
    if (d) proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
    if (proc != nullptr) {
        // Cleared before each call, so a procedure that returns TRUE without setting a result
        // answers 0 and not the result of an earlier message.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        const INT_PTR handled = proc(dialog, message, wParam, lParam);
        if (user::answersDirectly(message)) {
            // WM_INITDIALOG returns even a FALSE answer, while a zero brush falls through to the
            // default colours below.
            if (handled || message == WM_INITDIALOG) return handled;
        } else if (handled) {
            // The procedure may have destroyed the dialog, and its window bytes can then no longer
            // be read.
            return IsWindow(dialog) ? GetWindowLongPtrA(dialog, DWLP_MSGRESULT) : 0;
        }
        if (!IsWindow(dialog)) return 0;
    }
    if (!d) return DefWindowProcA(dialog, message, wParam, lParam);
    switch (message) {
        case WM_INITDIALOG:
            // Reached only when there is no dialog procedure, as its answer would have returned
            // above.
            return TRUE;
        case WM_CLOSE:
            // Closing becomes a Cancel click, so the dialog procedure sees it first and may
            // refuse; only if it leaves the command unhandled does WM_COMMAND below end the
            // dialog.
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         static_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL).value));
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED)
                EndDialog(dialog, IDCANCEL);
            return 0;
        case DM_GETDEFID:
            return d->defId != 0 ? MAKELRESULT(d->defId, DC_HASDEFID) : 0;
        case DM_SETDEFID:
            user::setDefaultButton(dialog, *d, static_cast<WORD>(wParam));
            return TRUE;
        case WM_SETFOCUS:
            user::restoreFocus(dialog, *d);
            return 0;
        case WM_ACTIVATE: {
            // Deactivation stores the focused control if it lies inside the dialog; activation
            // brings it back unless the focus is already on a control inside.
            HWND focus = GetFocus();
            const bool inside = focus && focus != dialog && user::isSelfOrDescendant(focus, dialog);
            if (LOWORD(wParam) == WA_INACTIVE) {
                if (inside) d->lastFocus = focus;
            } else if (!inside) {
                user::restoreFocus(dialog, *d);
            }
            return 0;
        }
        case WM_NEXTDLGCTL: {
            HWND target;
            // The low word of lParam decides how wParam is read: nonzero makes it a window handle,
            // zero makes it the direction, where a nonzero wParam goes backwards.
            if (LOWORD(uintptr_t(lParam))) {
                target = HWND(static_cast<uint32_t>(wParam));
            } else {
                target = GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
            }
            if (target && IsWindow(target)) user::focusControl(target);
            return 0;
        }
        case WM_ERASEBKGND:
            return user::eraseDialog(dialog, HDC(static_cast<uint32_t>(wParam)));
        case WM_CTLCOLORDLG:
            return LRESULT(user::defaultColours(message, HDC(static_cast<uint32_t>(wParam))).value);
        case WM_SETFONT:
            // Only recorded, not owned: the font deleted at WM_NCDESTROY is ownedFont.
            d->font = HFONT(static_cast<uint32_t>(wParam));
            return 0;
        case WM_GETFONT:
            return LRESULT(d->font.value);
        case WM_NCDESTROY:
            if (d->ownedFont) DeleteObject(d->ownedFont);
            // Cleared because the data is shared and may outlive the window, and the handle is
            // dead once deleted.
            d->ownedFont = HFONT();
            return DefWindowProcA(dialog, message, wParam, lParam);
        default:
            return DefWindowProcA(dialog, message, wParam, lParam);
    }
}

}  // namespace win
