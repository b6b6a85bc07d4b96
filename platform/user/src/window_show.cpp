// Showing and hiding windows, their parents and client areas.
#include <win/error.h>
#include <win/update.h>

#include "window_internal.h"

namespace win {
namespace user {
namespace {

// Applies `change` to the update region of a window and its visible
// descendants.
template <class F>
void forVisibleTree(HWND hwnd, F&& change) {
    // The child list is copied and each child looked up on its own, since change calls back into
    // the window layer and must not run under the lock. A hidden child is skipped with its whole
    // subtree; the root is changed even when hidden, which showWindow needs after SW_HIDE.
    change(hwnd);
    std::vector<HWND> children;
    withWindow(hwnd, [&](Window& w) { children = w.children; });
    for (HWND child : children) {
        bool visible = false;
        withWindow(child, [&](Window& w) { visible = (w.style & WS_VISIBLE) != 0; });
        if (visible) forVisibleTree(child, change);
    }
}

DWORD shownStyle(DWORD style, int command) {
    // Cleared first so that the two states never add up: maximizing a minimized window leaves only
    // WS_MAXIMIZE of the two.
    style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    switch (command) {
        case SW_HIDE:
            return style & ~WS_VISIBLE;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            return style | WS_VISIBLE | WS_MINIMIZE;
        case SW_SHOWMAXIMIZED:
            return style | WS_VISIBLE | WS_MAXIMIZE;
        default:
            return style | WS_VISIBLE;
    }
}

}  // namespace

bool showWindow(HWND hwnd, int command, bool notify) noexcept {
    bool was = false, messageOnly = false;
    withWindow(hwnd, [&](Window& w) {
        was = (w.style & WS_VISIBLE) != 0;
        messageOnly = w.messageOnly;
    });
    if (messageOnly) return false;
    bool show = command != SW_HIDE;
    if (notify && show != was) {
        callProcedure(hwnd, WM_SHOWWINDOW, show, 0);
        // The procedure ran with the old style still set, and may have destroyed the window.
        if (!IsWindow(hwnd)) return was;
    }
    QWidget* widget = nullptr;
    withWindow(hwnd, [&](Window& w) {
        w.style = shownStyle(w.style, command);
        widget = w.widget;
    });
    if (widget != nullptr) showWidget(widget, command);
    refreshSurfaces(hwnd);
    // Hiding drops the paints still due in the tree; a window that was hidden is repainted whole,
    // with its background. Showing one already visible adds no painting here.
    if (!show) {
        forVisibleTree(hwnd, [](HWND h) { ValidateRect(h, nullptr); });
    } else if (!was) {
        forVisibleTree(hwnd, [](HWND h) { InvalidateRect(h, nullptr, TRUE); });
    }
    return was;
}

}  // namespace user

using user::Window;
using user::withWindow;

BOOL ShowWindow(HWND hwnd, int command) noexcept {
    if (!user::ownWindow(hwnd)) return FALSE;
    return user::showWindow(hwnd, command, true);
}

// A window counts as visible only if each window up its parent chain has WS_VISIBLE too. Owners
// are not asked.
BOOL IsWindowVisible(HWND hwnd) noexcept {
    while (hwnd) {
        bool visible = false;
        HWND up;
        withWindow(hwnd, [&](Window& w) {
            visible = (w.style & WS_VISIBLE) != 0;
            up = w.parent;
        });
        if (!visible) return FALSE;
        hwnd = up;
    }
    return TRUE;
}

HWND GetParent(HWND hwnd) noexcept {
    HWND parent;
    if (!withWindow(hwnd, [&](Window& w) {
            // WS_CHILD is tested first, so a window with both styles answers its parent. With
            // neither style the result is null, even if the window has an owner.
            if (w.style & WS_CHILD) {
                parent = w.parent;
            } else if (w.style & WS_POPUP) {
                parent = w.owner;
            }
        })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return parent;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) noexcept {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!withWindow(hwnd, [&](Window& w) {
            // A window 200 by 100 with a vertical bar answers 184 by 100.
            QRect c = user::clientArea(w);
            *rect = RECT{0, 0, c.width(), c.height()};
        })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

}  // namespace win
