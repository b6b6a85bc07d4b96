// The dialog manager: dialogs made from templates, modal runs and their
// end.
#include <strings.h>
#include <win/controls.h>
#include <win/cursor.h>
#include <win/dialog.h>
#include <win/error.h>
#include <win/gdiobj.h>
#include <win/geometry.h>
#include <win/menu.h>
#include <win/module.h>
#include <win/msgbox.h>
#include <win/resource.h>
#include <win/winstate.h>

#include "controlfont.h"
#include "dialog_internal.h"
#include "dlgtemplate_read.h"

namespace win {
namespace user {
namespace {

// Builds dialogs from templates and runs the modal ones. Each entry point reads its template into
// a DialogSpec, and createDialog then makes the window, its font, menu and controls and sends
// WM_INITDIALOG. A modal call goes on into runModal, which dispatches messages until the shared
// DialogData is marked as ended. EndDialog only sets that mark, stores the result and hides the
// window; the modal loop destroys it. The DialogData hangs on the window's WindowExt and is
// reference counted, so the loop can still read the result once the window has gone.
QRect mapped(const DialogData& d, int x, int y, int cx, int cy) {
    return QRect(dialogUnitsToPixels(x, d.baseX, 4), dialogUnitsToPixels(y, d.baseY, 8),
                 dialogUnitsToPixels(cx, d.baseX, 4), dialogUnitsToPixels(cy, d.baseY, 8));
}

// Where a top-level dialog goes on the screen.
QPoint screenPlace(const DialogSpec& spec, const QRect& r, HWND owner) {
    // The screen stands in for the owner when there is none or its rectangle cannot be read.
    QRect around = screenRect();
    if (owner) {
        RECT w;
        if (GetWindowRect(owner, &w))
            around = QRect(w.left, w.top, w.right - w.left, w.bottom - w.top);
    }
    // Centring wins over the template's position and over DS_ABSALIGN. An owner at left 100 and
    // 400 wide puts a dialog 200 wide at 100 + (400 - 200) / 2 = 200.
    if (spec.style & DS_CENTER) {
        return QPoint(around.left() + (around.width() - r.width()) / 2,
                      around.top() + (around.height() - r.height()) / 2);
    }
    // Without DS_ABSALIGN the template's position counts from the owner's client area, not from
    // its window frame.
    if (owner && !(spec.style & DS_ABSALIGN)) {
        POINT origin{0, 0};
        ClientToScreen(owner, &origin);
        return QPoint(origin.x + r.x(), origin.y + r.y());
    }
    return r.topLeft();
}

// Deletes only a font made for this dialog, never the shared one from dialogFont(). Clearing the
// handle makes a second call do nothing.
void releaseFont(DialogData& d) {
    if (d.ownedFont) DeleteObject(d.ownedFont);
    d.ownedFont = HFONT();
}

// Makes the controls of the template; false when one cannot be made.
bool makeControls(HWND dialog, DialogData& d, const DialogSpec& spec) {
    // On failure the controls made so far stay, and createDialog destroys them together with the
    // dialog.
    for (const DialogItemSpec& item : spec.items) {
        const QRect r = mapped(d, item.x, item.y, item.cx, item.cy);
        // An ordinal names a resource rather than a caption, so the control starts with empty text
        // and a static gets its icon below.
        const char* text = item.text.ordinal ? "" : item.text.text.c_str();
        HWND control =
            CreateWindowExA(item.exStyle, item.className.c_str(), text, item.style | WS_CHILD,
                            r.x(), r.y(), r.width(), r.height(), dialog, HMENU(item.id), d.instance,
                            const_cast<unsigned char*>(item.data));
        if (!control) return false;
        SendMessageA(control, WM_SETFONT, static_cast<WPARAM>(d.font.value), FALSE);
        if (item.text.ordinal && strcasecmp(item.className.c_str(), WC_STATICA) == 0) {
            if (HICON icon = LoadIconA(d.instance, MAKEINTRESOURCEA(item.text.number))) {
                SendMessageA(control, STM_SETICON, static_cast<WPARAM>(icon.value), 0);
            }
        }
        // The first default push button with a nonzero id wins; later ones leave defId alone.
        if (d.defId == 0 && strcasecmp(item.className.c_str(), WC_BUTTONA) == 0 &&
            (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            d.defId = item.id;
        }
    }
    return true;
}

// Makes the window first, attaches the dialog state, then adds menu, font and controls, and lets
// the dialog procedure initialise last. Application code can run at several of these steps and
// destroy the window, hence the repeated IsWindow tests.
HWND createDialog(HINSTANCE instance, const DialogSpec& spec, HWND parent, DLGPROC proc,
                  LPARAM param, bool modal) {
    if (parent && !ownWindow(parent)) return HWND();
    auto data = std::make_shared<DialogData>();
    data->instance = instance;
    data->modal = modal;
    if (spec.hasFont) {
        data->font = createDialogFont(spec.face.c_str(), spec.pointSize);
        data->ownedFont = data->font;
    }
    // Covers both a template without a font and a font that could not be made. ownedFont stays
    // null here, so the shared font is not deleted with the dialog.
    if (!data->font) data->font = dialogFont();
    // The base units come from the font, so it must be settled before any template coordinate is
    // mapped to pixels.
    const FontMeasure m = measureFont(data->font);
    data->baseX = m.baseX;
    data->baseY = m.baseY;

    const bool child = (spec.style & WS_CHILD) != 0;
    QRect r = mapped(*data, spec.x, spec.y, spec.cx, spec.cy);
    // A child dialog has no owner and keeps its template position inside the parent. Any other
    // dialog is owned by the parent's top-level window.
    HWND owner = parent && !child ? topLevelOf(parent) : HWND();
    if (!child) r.moveTopLeft(screenPlace(spec, r, owner));
    const char* cls = spec.className.text.empty() ? WC_DIALOGA : spec.className.text.c_str();
    // WS_VISIBLE is held back so that the dialog does not appear before its controls exist and
    // WM_INITDIALOG has run. It is shown at the end of this function or by runModal.
    HWND dialog = CreateWindowExA(spec.exStyle, cls, spec.caption.c_str(), spec.style & ~WS_VISIBLE,
                                  r.x(), r.y(), r.width(), r.height(), parent, HMENU(), instance,
                                  reinterpret_cast<LPVOID>(param));
    if (!dialog) {
        releaseFont(*data);
        return HWND();
    }
    std::shared_ptr<WindowExt> ext = windowExt(dialog);
    // SetWindowLongPtrA returns the previous value, for which 0 is ordinary, so only the last
    // error tells failure. It is cleared first so that an older error is not mistaken for this
    // call's. ERROR_INVALID_INDEX means that the window class has no room for the dialog's extra
    // values.
    SetLastError(ERROR_SUCCESS);
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
    if (!ext || GetLastError() == ERROR_INVALID_INDEX) {
        // The window does not hold the data yet, so its destruction could not reach the font.
        releaseFont(*data);
        DestroyWindow(dialog);
        SetLastError(ERROR_INVALID_PARAMETER);
        return HWND();
    }
    data->owner = owner;
    // From here on dialogData() finds the state, which EndDialog needs if the dialog procedure
    // calls it during WM_INITDIALOG.
    ext->dialog = data;
    SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (!child && (spec.menu.ordinal || !spec.menu.text.empty())) {
        LPCSTR name =
            spec.menu.ordinal ? MAKEINTRESOURCEA(spec.menu.number) : spec.menu.text.c_str();
        if (HMENU menu = LoadMenuA(instance, name)) SetMenu(dialog, menu);
    }
    if (spec.hasFont)
        SendMessageA(dialog, WM_SETFONT, static_cast<WPARAM>(data->font.value), FALSE);
    if (!IsWindow(dialog) || !makeControls(dialog, *data, spec)) {
        if (IsWindow(dialog)) DestroyWindow(dialog);
        return HWND();
    }
    HWND first = GetNextDlgTabItem(dialog, HWND(), FALSE);
    LRESULT focus = SendMessageA(dialog, WM_INITDIALOG, static_cast<WPARAM>(first.value), param);
    if (!IsWindow(dialog)) return HWND();
    // A nonzero answer asks for the focus to go to the first tab stop. Zero means that the
    // procedure has placed the focus itself.
    if (focus && first) focusControl(first);
    // A dialog ended during WM_INITDIALOG stays hidden. Modal dialogs are left to runModal, which
    // disables the owner before showing them.
    if (!modal && (spec.style & WS_VISIBLE) && !data->ended) ShowWindow(dialog, SW_SHOWNORMAL);
    return dialog;
}

// A missing resource leaves the error that FindResourceA set; only an unreadable one is reported
// here as ERROR_RESOURCE_DATA_NOT_FOUND.
bool templateOf(HINSTANCE instance, LPCSTR name, DialogSpec* spec) {
    HRSRC found = FindResourceA(instance, name, RT_DIALOG);
    if (!found) return false;
    HGLOBAL loaded = LoadResource(instance, found);
    const void* bytes = LockResource(loaded);
    const DWORD size = SizeofResource(instance, found);
    if (bytes == nullptr || !readDialogTemplate(bytes, size, spec)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return false;
    }
    return true;
}

// A bare template pointer carries no length, so only templates registered through noteTemplate are
// accepted; the reader needs the size to stay within the bytes.
bool templateAt(const DLGTEMPLATE* dialogTemplate, DialogSpec* spec) {
    size_t size = 0;
    if (!knownTemplateSize(dialogTemplate, &size) ||
        !readDialogTemplate(dialogTemplate, size, spec)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

INT_PTR runModal(HWND dialog) {
    std::shared_ptr<DialogData> d = dialogData(dialog);
    if (!d) return -1;
    // Only an owner that was enabled is disabled and noted. One that was already disabled
    // therefore stays so after the dialog.
    if (d->owner && IsWindowEnabled(d->owner)) {
        EnableWindow(d->owner, FALSE);
        d->ownerDisabled = true;
    }
    if (!d->ended) ShowWindow(dialog, SW_SHOWNORMAL);
    MSG msg;
    while (!d->ended && IsWindow(dialog)) {
        // No window filter is given, so the thread's other windows keep getting their messages
        // while the dialog runs.
        const BOOL got = GetMessageA(&msg, HWND(), 0, 0);
        if (got == 0) {
            // WM_QUIT is meant for the program's outer loop. This loop has taken it from the
            // queue, so it is posted again with the same exit code, and the dialog returns 0.
            PostQuitMessage(int(msg.wParam));
            d->result = 0;
            break;
        }
        if (got < 0) break;
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // EndDialog has normally done this and cleared the flag. This covers a loop that stopped for
    // WM_QUIT, an error or a destroyed window.
    if (d->ownerDisabled && IsWindow(d->owner)) EnableWindow(d->owner, TRUE);
    d->ownerDisabled = false;
    const INT_PTR result = d->result;
    if (IsWindow(dialog)) DestroyWindow(dialog);
    return result;
}

}  // namespace

std::shared_ptr<DialogData> dialogData(HWND hwnd) noexcept {
    std::shared_ptr<WindowExt> ext;
    withWindow(hwnd, [&](Window& w) { ext = w.ext; });
    return ext ? ext->dialog : nullptr;
}

}  // namespace user

// Returns what EndDialog was given, or -1 when the template or the window fails. The catch is
// needed because the function is noexcept and strings or vectors may fail to allocate.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM param) noexcept {
    try {
        user::DialogSpec spec;
        if (!user::templateOf(instance, templateName, &spec)) return -1;
        HWND dialog = user::createDialog(instance, spec, parent, proc, param, true);
        return dialog ? user::runModal(dialog) : -1;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND parent,
                                DLGPROC proc, LPARAM param) noexcept {
    try {
        user::DialogSpec spec;
        if (!user::templateAt(dialogTemplate, &spec)) return -1;
        HWND dialog = user::createDialog(instance, spec, parent, proc, param, true);
        return dialog ? user::runModal(dialog) : -1;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
}

// Returns as soon as the dialog is made. The caller's own message loop must pass messages to
// IsDialogMessageA for the dialog keys to work.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM param) noexcept {
    try {
        user::DialogSpec spec;
        if (!user::templateOf(instance, templateName, &spec)) return HWND();
        return user::createDialog(instance, spec, parent, proc, param, false);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HWND();
    }
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND parent,
                                DLGPROC proc, LPARAM param) noexcept {
    try {
        user::DialogSpec spec;
        if (!user::templateAt(dialogTemplate, &spec)) return HWND();
        return user::createDialog(instance, spec, parent, proc, param, false);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HWND();
    }
}

// Does not destroy the window: a modal dialog is destroyed when runModal leaves its loop, while a
// modeless one is only hidden.
BOOL EndDialog(HWND dialog, INT_PTR result) noexcept {
    std::shared_ptr<user::DialogData> d = user::dialogData(dialog);
    if (!d) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    d->result = result;
    d->ended = true;
    // The owner is enabled before the dialog hides, so that it is the one
    // activated next.
    if (d->ownerDisabled && IsWindow(d->owner)) EnableWindow(d->owner, TRUE);
    d->ownerDisabled = false;
    ShowWindow(dialog, SW_HIDE);
    // runModal may be waiting inside GetMessageA. This empty message makes it return, so that the
    // loop tests the ended flag again.
    PostMessageA(dialog, WM_NULL, 0, 0);
    return TRUE;
}

}  // namespace win
