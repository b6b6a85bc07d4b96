// The default handling of the messages of painting, input, cursors,
// activation and moving (DefWindowProcA passes them here).
#include <win/controls.h>
#include <win/cursor.h>
#include <win/geometry.h>
#include <win/input.h>
#include <win/paint.h>
#include <win/scrollbar.h>
#include <win/subclass.h>
#include <win/winstate.h>

#include "controls_internal.h"
#include "window_ext.h"

namespace win::user {
namespace {

// Answers the messages that a window procedure passes on: background erasing, control colours, hit
// tests, cursor choice, caption presses, system commands and activation. A press on the caption is
// sent back to the window as WM_SYSCOMMAND with SC_MOVE, so a window procedure can step in before
// the move loop starts. The hit code worked out here is what the cursor and caption cases test
// when it comes back in a later message. Messages without a case give 0.
LRESULT hitTest(HWND hwnd, LPARAM lParam) {
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT window;
    if (!GetWindowRect(hwnd, &window)) return HTNOWHERE;
    if (p.x < window.left || p.x >= window.right || p.y < window.top || p.y >= window.bottom) {
        return HTNOWHERE;
    }
    ScreenToClient(hwnd, &p);
    RECT client;
    GetClientRect(hwnd, &client);
    // Only the right and bottom edges are compared, and the width comes first. With a client area
    // of 100 by 80, (105, 90) gives HTVSCROLL and (50, 90) gives HTHSCROLL.
    if (p.x < client.right && p.y < client.bottom) return HTCLIENT;
    return p.x >= client.right ? HTVSCROLL : HTHSCROLL;
}

LRESULT setCursor(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    // A child's parent decides first.
    HWND parent = GetParent(hwnd);
    // GetParent also returns the owner of a popup, so the WS_CHILD test keeps owners out of the
    // decision.
    if (parent && (GetWindowLongA(hwnd, GWL_STYLE) & LONG(WS_CHILD)) &&
        SendMessageA(parent, WM_SETCURSOR, wParam, lParam)) {
        return TRUE;
    }
    // The hit code is a signed 16-bit value: HTERROR is -2 and arrives as 0xFFFE, so without the
    // cast the comparison below would not match it.
    LRESULT hit = static_cast<SHORT>(lParam & 0xFFFF);
    if (hit == HTCLIENT) {
        HCURSOR cursor(static_cast<uint32_t>(GetClassLongPtrA(hwnd, GCLP_HCURSOR)));
        if (cursor) {
            SetCursor(cursor);
            return TRUE;
        }
        return FALSE;
    }
    if (hit != HTERROR) SetCursor(LoadCursorA(HINSTANCE(), IDC_ARROW));
    return FALSE;
}

}  // namespace

LRESULT defWindowProcMore(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    switch (message) {
        case WM_ERASEBKGND:
            return eraseBackground(hwnd, HDC(static_cast<uint32_t>(wParam)));
        case WM_NCHITTEST:
            return hitTest(hwnd, lParam);
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            return LRESULT(defaultColours(message, HDC(static_cast<uint32_t>(wParam))).value);
        case WM_SETCURSOR:
            return setCursor(hwnd, wParam, lParam);
        case WM_NCLBUTTONDOWN:
            if (static_cast<LRESULT>(wParam) == HTCAPTION) {
                // The low four bits carry the hit code: SC_MOVE | HTCAPTION is 0xF012. The
                // WM_SYSCOMMAND case masks them off to find SC_MOVE and passes their being nonzero
                // to moveLoop.
                SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
            }
            return 0;
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_MOVE:
                    moveLoop(hwnd, (wParam & 0x000F) != 0);
                    return 0;
                case SC_MINIMIZE:
                    ShowWindow(hwnd, SW_MINIMIZE);
                    return 0;
                case SC_MAXIMIZE:
                    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
                    return 0;
                case SC_RESTORE:
                    ShowWindow(hwnd, SW_RESTORE);
                    return 0;
                default:
                    return 0;
            }
        case WM_ACTIVATE:
            if ((wParam & 0xFFFF) != WA_INACTIVE && !focusBeingSet()) {
                HWND focus = GetFocus();
                // A focus already inside the window is kept, so activation does not take it from a
                // child control.
                if (!focus || !isSelfOrDescendant(focus, hwnd)) SetFocus(hwnd);
            }
            return 0;
        default:
            return 0;
    }
}

}  // namespace win::user
