// The state of a dialog beside its window (WindowExt::dialog).
#ifndef USER_DIALOG_INTERNAL_H
#define USER_DIALOG_INTERNAL_H

#include <win/dialog.h>

#include <memory>

#include "window_ext.h"

namespace win::user {

struct DialogData {
    HINSTANCE instance;
    HFONT font;                // the dialog font
    HFONT ownedFont;           // the font made from the template, deleted with the dialog
    int baseX = 0, baseY = 0;  // dialog base units of the font
    WORD defId = 0;            // the default push button's id; 0: none
    HWND lastFocus;            // the control that had the focus last
    // Modal state.
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    HWND owner;  // the owner disabled for a modal run
    bool ownerDisabled = false;
};

std::shared_ptr<DialogData> dialogData(HWND hwnd) noexcept;

// Dialog units to pixels: value x base / per (4 across, 8 down), rounded
// half away from zero.
inline int dialogUnitsToPixels(int value, int base, int per) {
    const int64_t p = int64_t(value) * base;
    return int(p >= 0 ? (p + per / 2) / per : -((-p + per / 2) / per));
}

// Gives a control of the dialog the focus, selecting the text of edits.
void focusControl(HWND control) noexcept;
// The controls of a dialog in order, children of WS_EX_CONTROLPARENT
// windows in their parent's place.
std::vector<HWND> dialogControls(HWND dialog);

}  // namespace win::user

#endif
