// Window procedures: calling the current one, chains, the default handling.
#include <win/error.h>
#include <win/paint.h>
#include <win/update.h>

#include <algorithm>
#include <cstring>

#include "window_internal.h"

namespace win {
namespace user {

// The pointer is copied out under the table's lock and called after the lock is released, because
// a procedure may itself call window functions that take it.
LRESULT callProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    WNDPROC proc = nullptr;
    withWindow(hwnd, [&](Window& w) { proc = w.proc; });
    return proc != nullptr ? proc(hwnd, message, wParam, lParam) : 0;
}

namespace {

BOOL setText(HWND hwnd, LPCSTR text) {
    std::string copy;
    try {
        // A null pointer, or an integer in place of a pointer, must not be read as a string; both
        // give an empty text.
        copy = text != nullptr && !IS_INTRESOURCE(text) ? text : "";
    } catch (...) {
        return FALSE;
    }
    QWidget* widget = nullptr;
    withWindow(hwnd, [&](Window& w) {
        w.text = copy;
        widget = w.widget;
    });
    // Done outside the lock, and only on the Qt application's own thread; elsewhere just the
    // stored text changes.
    if (widget != nullptr && haveWidgetApplication()) setWidgetTitle(widget, copy);
    return TRUE;
}

// room counts the terminator: with the text Hello and room 4, the buffer gets Hel and a
// terminator, and the result is 3. Room 0 is turned away first, since room - 1 would wrap round to
// a huge size.
LRESULT getText(HWND hwnd, size_t room, char* buffer) {
    if (room == 0 || buffer == nullptr) return 0;
    size_t copied = 0;
    withWindow(hwnd, [&](Window& w) {
        copied = std::min(w.text.size(), room - 1);
        std::memcpy(buffer, w.text.data(), copied);
    });
    buffer[copied] = '\0';
    return static_cast<LRESULT>(copied);
}

}  // namespace
}  // namespace user

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    switch (message) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            if (cs != nullptr) user::setText(hwnd, cs->lpszName);
            return TRUE;
        }
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits are not part of the command: 0xF061 still means SC_CLOSE (0xF060).
            // WM_CLOSE is sent, rather than the window destroyed here, so that its procedure can
            // refuse.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                SendMessageA(hwnd, WM_CLOSE, 0, 0);
                return 0;
            }
            return user::defWindowProcMore(hwnd, message, wParam, lParam);
        case WM_PAINT: {
            // Paints nothing, but erases as asked and validates.
            PAINTSTRUCT ps;
            if (BeginPaint(hwnd, &ps)) {
                EndPaint(hwnd, &ps);
            } else {
                // Otherwise the update region would stay and keep asking for WM_PAINT.
                ValidateRect(hwnd, nullptr);
            }
            return 0;
        }
        case WM_SETTEXT:
            return user::setText(hwnd, reinterpret_cast<LPCSTR>(lParam));
        case WM_GETTEXT:
            return user::getText(hwnd, wParam, reinterpret_cast<char*>(lParam));
        case WM_GETTEXTLENGTH: {
            LRESULT length = 0;
            user::withWindow(hwnd, [&](user::Window& w) { length = LRESULT(w.text.size()); });
            return length;
        }
        default:
            return user::defWindowProcMore(hwnd, message, wParam, lParam);
    }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam,
                        LPARAM lParam) noexcept {
    return proc != nullptr ? proc(hwnd, message, wParam, lParam) : 0;
}

}  // namespace win
