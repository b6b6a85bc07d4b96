// Dialog units and context help ids.
#include <win/dialog.h>
#include <win/error.h>

#include "controlfont.h"
#include "dialog_internal.h"

namespace win {

// Gives the average character size that dialogs measure in, packed with the width in the low word:
// bases of 8 and 16 make 0x00100008. MapDialogRect uses a dialog's own bases instead, so its
// pixels can differ from these. Help ids live in the window's WindowExt.
LONG GetDialogBaseUnits() noexcept {
    const user::FontMeasure m = user::measureFont(user::dialogFont());
    return LONG(DWORD(m.baseX & 0xFFFF) | DWORD(m.baseY & 0xFFFF) << 16);
}

BOOL MapDialogRect(HWND dialog, RECT* rect) noexcept {
    std::shared_ptr<user::DialogData> d = user::dialogData(dialog);
    if (!d || rect == nullptr) {
        SetLastError(d ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Four horizontal units make one baseX and eight vertical units one baseY.
    auto map = [](LONG v, int base, int per) { return user::dialogUnitsToPixels(v, base, per); };
    rect->left = map(rect->left, d->baseX, 4);
    rect->right = map(rect->right, d->baseX, 4);
    rect->top = map(rect->top, d->baseY, 8);
    rect->bottom = map(rect->bottom, d->baseY, 8);
    return TRUE;
}

BOOL SetWindowContextHelpId(HWND hwnd, DWORD id) noexcept {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::shared_ptr<user::WindowExt> ext = user::windowExt(hwnd);
    if (!ext) return FALSE;
    ext->helpId = id;
    return TRUE;
}

DWORD GetWindowContextHelpId(HWND hwnd) noexcept {
    // Stays null when the callback does not run, which makes the answer 0.
    std::shared_ptr<user::WindowExt> ext;
    user::withWindow(hwnd, [&](user::Window& w) { ext = w.ext; });
    return ext ? ext->helpId : 0;
}

}  // namespace win
