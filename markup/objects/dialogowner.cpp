// The owner and the caption of the types' dialogs.
#include <win/dialog.h>
#include <win/geometry.h>
#include <win/scrollbar.h>
#include <win/window.h>
#include <win/winstate.h>

#include "objects/types.h"

namespace mkp {

// Finds the windows a dialog belongs to, brings a dialog to the front and turns scroll codes into
// positions. The dialog's owner is the first window above host without WS_CHILD, while the caption
// comes from the end of that window's owner chain.
win::HWND MKP_dialog_owner(win::HWND host, char caption[32]) noexcept {
    win::HWND top = host;
    while (win::GetWindowLongA(top, win::GWL_STYLE) & win::WS_CHILD) {
        const win::HWND parent = win::GetParent(top);
        if (!parent) break;
        top = parent;
    }
    caption[0] = '\0';
    win::GetWindowTextA(MKP_topmost_owner(top), caption, 32);
    return top;
}

win::HWND MKP_topmost_owner(win::HWND window) noexcept {
    win::HWND owner = window;
    for (win::HWND o = win::GetWindow(owner, win::GW_OWNER); o;
         o = win::GetWindow(o, win::GW_OWNER)) {
        owner = o;
    }
    return owner;
}

void MKP_dialog_to_front(win::HWND dialog) noexcept {
    constexpr win::UINT keep = win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE;
    // Going topmost and back leaves the dialog above the other ordinary windows, without
    // activating it or keeping it topmost.
    win::SetWindowPos(dialog, win::HWND_TOPMOST, 0, 0, 0, 0, keep);
    win::SetWindowPos(dialog, win::HWND_NOTOPMOST, 0, 0, 0, 0, keep);
}

win::UINT_PTR MKP_front_hook(win::HWND dialog, win::UINT message, win::WPARAM,
                             win::LPARAM) noexcept {
    if (message == win::WM_INITDIALOG) MKP_dialog_to_front(dialog);
    return 0;
}

// Returns false and leaves *pos alone for other codes. Otherwise the result is held between low
// and high: 95 plus a page of 10 with high 100 gives 100.
bool MKP_scroll_step(uint16_t code, int thumb, int page, int low, int high, int* pos) noexcept {
    switch (code) {
        case win::SB_LINELEFT:
            *pos -= 1;
            break;
        case win::SB_LINERIGHT:
            *pos += 1;
            break;
        case win::SB_PAGELEFT:
            *pos -= page;
            break;
        case win::SB_PAGERIGHT:
            *pos += page;
            break;
        case win::SB_THUMBTRACK:
            *pos = thumb;
            break;
        case win::SB_LEFT:
            *pos = low;
            break;
        case win::SB_RIGHT:
            *pos = high;
            break;
        default:
            return false;
    }
    *pos = *pos < low ? low : *pos > high ? high : *pos;
    return true;
}

}  // namespace mkp
