// The state of windows: the tree, class names, texts, enabling, the keyboard
// focus, activation, and what goes when a window goes.
#include <win/error.h>
#include <win/geometry.h>
#include <win/input.h>
#include <win/user_qt.h>
#include <win/winstate.h>

#include <QWidget>
#include <algorithm>
#include <cstring>

#include "window_ext.h"

namespace win {
namespace user {
namespace {

// There is one record for the process, not one for each thread, which is why GetFocus and
// GetActiveWindow compare the window's thread with the caller's before they answer.
struct FocusState {
    HWND focus;
    HWND active;
    bool appActive = false;
    bool settingFocus = false;  // SetFocus activates first: WM_ACTIVATE leaves the focus
    int applying = 0;           // our own focus and activation changes make Qt report them
};

FocusState& focusState() {
    static FocusState s;
    return s;
}

// Held around our own calls into Qt, so that qtFocusChanged and qtActivationChanged ignore what
// those calls make Qt report; the caller sends the messages itself. A count lets scopes nest: when
// an inner one ends, 2 drops to 1 and reports are still ignored.
struct Applying {
    Applying() { ++focusState().applying; }
    ~Applying() { --focusState().applying; }
};

// A copy of a window's links, taken in one visit under the lock, so that callers can walk it and
// look up other windows without holding the lock.
struct Tree {
    HWND parent, owner;
    DWORD style = 0;
    uint32_t id = 0;
    std::vector<HWND> children;
};

bool readTree(HWND hwnd, Tree* t) {
    return withWindow(hwnd, [&](Window& w) {
        // Kept only for a child, so a null parent tells GetWindow to look among the top-level
        // windows.
        t->parent = (w.style & WS_CHILD) ? w.parent : HWND();
        t->owner = w.owner;
        t->style = w.style;
        t->id = w.id;
        t->children = w.children;
    });
}

// Sends the activation messages of a change from `old` to `now`.
void activate(HWND now, bool fromQt) {
    FocusState& s = focusState();
    HWND old = s.active;
    if (old == now || !IsWindow(now)) return;
    // Recorded before any message goes out, so a handler that asks for the active window gets the
    // new one, and a later report of the same change stops at the test above.
    s.active = now;
    bool gained = !s.appActive;
    s.appActive = true;
    // Qt reports activation from its event handlers: the window hears of it
    // from its queue.
    void (*send)(HWND, UINT, WPARAM, LPARAM) =
        fromQt ? +[](HWND h, UINT m, WPARAM wp, LPARAM lp) { PostMessageA(h, m, wp, lp); }
               : +[](HWND h, UINT m, WPARAM wp, LPARAM lp) { SendMessageA(h, m, wp, lp); };
    // The order is fixed: the old window loses activation, then the top-level windows hear that
    // the application became active (only if it was not), then the new window is activated.
    if (IsWindow(old)) send(old, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(now.value));
    if (gained) {
        for (HWND top : topLevelWindows())
            send(top, WM_ACTIVATEAPP, TRUE, LPARAM(GetCurrentThreadId()));
    }
    send(now, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(old.value));
}

}  // namespace

void applicationActivated(bool active) noexcept {
    FocusState& s = focusState();
    // activate() may have set the flag already; then Qt's report of the same change posts no
    // second WM_ACTIVATEAPP.
    if (s.appActive == active) return;
    s.appActive = active;
    for (HWND top : topLevelWindows()) {
        PostMessageA(top, WM_ACTIVATEAPP, active, LPARAM(GetCurrentThreadId()));
    }
}

void widgetStateChanged(QWidget* widget) noexcept {
    HWND hwnd = WidgetWindow(widget);
    if (!hwnd || !widget->isWindow()) return;
    Qt::WindowStates states = widget->windowState();
    withWindow(hwnd, [&](Window& w) {
        // Minimizing or restoring from the desktop does not pass through ShowWindow, so the style
        // bits are brought into line here. Qt's states are flags, and both bits can be set at
        // once.
        w.style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        if (states & Qt::WindowMinimized) w.style |= WS_MINIMIZE;
        if (states & Qt::WindowMaximized) w.style |= WS_MAXIMIZE;
    });
}

void qtFocusChanged(QWidget* widget) noexcept {
    FocusState& s = focusState();
    if (s.applying > 0) return;
    HWND hwnd = WidgetWindow(widget);
    if (!hwnd || hwnd == s.focus) return;
    HWND old = s.focus;
    s.focus = hwnd;
    // Posted, not sent: this runs inside Qt's event handling, where no window procedure may run.
    if (IsWindow(old)) PostMessageA(old, WM_KILLFOCUS, static_cast<WPARAM>(hwnd.value), 0);
    PostMessageA(hwnd, WM_SETFOCUS, static_cast<WPARAM>(old.value), 0);
}

void qtActivationChanged(QWidget* widget, bool active) noexcept {
    if (focusState().applying > 0 || !widget->isWindow()) return;
    HWND hwnd = WidgetWindow(widget);
    if (!hwnd) return;
    if (active) {
        activate(hwnd, true);
    } else if (focusState().active == hwnd) {
        focusState().active = HWND();
        PostMessageA(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
    }
}

bool focusBeingSet() noexcept {
    return focusState().settingFocus;
}

void releaseWindowExt(HWND hwnd) noexcept {
    releaseWindowDcs(hwnd);
    forgetInputWindow(hwnd);
    forgetCursorWindow(hwnd);
    FocusState& s = focusState();
    // Cleared without WM_KILLFOCUS or WM_ACTIVATE, so that the record does not keep the handle of
    // a removed window.
    if (s.focus == hwnd) s.focus = HWND();
    if (s.active == hwnd) s.active = HWND();
}

}  // namespace user

using user::Tree;

HWND GetDlgItem(HWND dialog, int id) noexcept {
    Tree t;
    if (!user::readTree(dialog, &t)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return HWND();
    }
    for (HWND child : t.children) {
        Tree c;
        // A child destroyed since the list was copied fails readTree and is passed over. If ids
        // repeat, the first in the list wins. The cast lets an id of -1 match a stored 0xFFFFFFFF.
        if (user::readTree(child, &c) && c.id == static_cast<uint32_t>(id)) return child;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return HWND();
}

int GetDlgCtrlID(HWND hwnd) noexcept {
    Tree t;
    if (!user::readTree(hwnd, &t)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // 0 may also be a real id; only the failure above sets the last error.
    return static_cast<int>(t.id);
}

HWND GetWindow(HWND hwnd, UINT relation) noexcept {
    Tree t;
    if (!user::readTree(hwnd, &t)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return HWND();
    }
    if (relation == GW_CHILD) return t.children.empty() ? HWND() : t.children.front();
    if (relation == GW_OWNER) return t.owner;
    std::vector<HWND> siblings;
    if (t.parent) {
        Tree p;
        user::readTree(t.parent, &p);
        siblings = std::move(p.children);
    } else {
        siblings = user::topLevelWindows();
    }
    // With siblings A, B, C, the next of B is C and the previous is A; the next of C is null. A
    // window missing from the list gives null without setting an error.
    auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    if (it == siblings.end()) return HWND();
    switch (relation) {
        case GW_HWNDFIRST:
            return siblings.front();
        case GW_HWNDLAST:
            return siblings.back();
        case GW_HWNDNEXT:
            return it + 1 != siblings.end() ? *(it + 1) : HWND();
        case GW_HWNDPREV:
            return it != siblings.begin() ? *(it - 1) : HWND();
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return HWND();
    }
}

BOOL IsChild(HWND parent, HWND hwnd) noexcept {
    Tree t;
    if (!parent || !user::readTree(hwnd, &t)) return FALSE;
    // The search starts at the parent, so a window is not its own child, while grandchildren
    // count.
    return t.parent && user::isSelfOrDescendant(t.parent, parent);
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int size) noexcept {
    std::string name;
    bool found = false;
    try {
        // Copying the name may run out of memory, and an exception must not leave this noexcept
        // function.
        found = user::withWindow(hwnd, [&](user::Window& w) { name = w.cls->name; });
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (!found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (buffer == nullptr || size <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // One place is kept for the terminator: Button with size 5 gives Butt and the result 4.
    size_t n = std::min(name.size(), size_t(size) - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) noexcept {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Goes through the window's procedure, which may handle WM_SETTEXT its own way; DefWindowProcA
    // stores the text.
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) noexcept {
    if (buffer == nullptr || size <= 0) return 0;
    // Leaves an empty string if the handle is bad or the procedure does not fill the buffer.
    buffer[0] = '\0';
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size),
                                         reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) noexcept {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL EnableWindow(HWND hwnd, BOOL enable) noexcept {
    if (!user::ownWindow(hwnd)) return FALSE;
    bool wasDisabled = false;
    QWidget* widget = nullptr;
    user::withWindow(hwnd, [&](user::Window& w) {
        wasDisabled = (w.style & WS_DISABLED) != 0;
        if (enable) {
            w.style &= ~WS_DISABLED;
        } else {
            w.style |= WS_DISABLED;
        }
        widget = w.widget;
    });
    // No change, so no message: enabling an enabled window compares false with false and returns
    // FALSE; disabling a disabled one returns TRUE.
    if (wasDisabled == !enable) return wasDisabled;
    if (widget != nullptr && user::haveWidgetApplication()) {
        // Qt may move the focus away from a widget it disables. That report is ignored, and
        // SetFocus below clears the focus with its messages.
        user::Applying applying;
        widget->setEnabled(enable != FALSE);
        if (!enable) user::keepOwnedWindowsEnabled(widget);
    }
    // A disabled window must not keep the keyboard or the mouse, nor may its descendants, so the
    // focus and the capture are dropped if they lie anywhere in its tree. WM_ENABLE follows once
    // that is done.
    if (!enable) {
        user::FocusState& s = user::focusState();
        if (s.focus && user::isSelfOrDescendant(s.focus, hwnd)) SetFocus(HWND());
        if (user::captureWindow() && user::isSelfOrDescendant(user::captureWindow(), hwnd)) {
            ReleaseCapture();
        }
    }
    SendMessageA(hwnd, WM_ENABLE, enable != FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) noexcept {
    DWORD style = 0;
    if (!user::withWindow(hwnd, [&](user::Window& w) { style = w.style; })) return FALSE;
    // Looks at the window's own style only; SetFocus checks the ancestors itself.
    return (style & WS_DISABLED) == 0;
}

HWND SetFocus(HWND hwnd) noexcept {
    user::FocusState& s = user::focusState();
    if (hwnd) {
        if (!user::ownWindow(hwnd)) return HWND();
        // Every window from hwnd up to its top-level window must be enabled. The walk stops at the
        // first one without WS_CHILD, because GetParent would go on to the owner of a popup: a
        // dialog's control can take the focus while the dialog's owner is disabled.
        for (HWND h = hwnd; h; h = GetParent(h)) {
            if (!IsWindowEnabled(h)) return HWND();
            if (!(GetWindowLongA(h, GWL_STYLE) & LONG(WS_CHILD))) break;
        }
        HWND top = user::topLevelOf(hwnd);
        if (top && top != s.active) {
            s.settingFocus = true;
            user::activate(top, false);
            s.settingFocus = false;
        }
        // The activation messages ran window procedures, which may have destroyed the window or
        // moved the focus; hence this test, and the old focus is read only now.
        if (!IsWindow(hwnd)) return HWND();
    }
    HWND old = s.focus;
    if (!IsWindow(old)) old = HWND();
    if (old == hwnd) return old;
    // Set before the messages, so GetFocus already answers the new window inside WM_KILLFOCUS.
    s.focus = hwnd;
    if (QWidget* widget = user::widgetOf(hwnd);
        widget != nullptr && user::haveWidgetApplication()) {
        user::Applying applying;
        widget->setFocus(Qt::OtherFocusReason);
    }
    if (old) SendMessageA(old, WM_KILLFOCUS, static_cast<WPARAM>(hwnd.value), 0);
    // Tested again, since the WM_KILLFOCUS handler may have destroyed the window.
    if (hwnd && IsWindow(hwnd)) SendMessageA(hwnd, WM_SETFOCUS, static_cast<WPARAM>(old.value), 0);
    return old;
}

HWND GetFocus() noexcept {
    HWND focus = user::focusState().focus;
    return user::windowThread(focus) == GetCurrentThreadId() ? focus : HWND();
}

HWND GetActiveWindow() noexcept {
    HWND active = user::focusState().active;
    return user::windowThread(active) == GetCurrentThreadId() ? active : HWND();
}

HWND GetForegroundWindow() noexcept {
    HWND active = user::focusState().active;
    // Unlike GetActiveWindow, this answers for a window of any thread of the process.
    return IsWindow(active) ? active : HWND();
}

BOOL SetForegroundWindow(HWND hwnd) noexcept {
    if (!user::ownWindow(hwnd)) return FALSE;
    HWND top = user::topLevelOf(hwnd);
    if (QWidget* widget = user::widgetOf(top); widget != nullptr && user::haveWidgetApplication()) {
        // Covers only the Qt calls; activate() below then sends the messages at once instead of
        // posting them.
        user::Applying applying;
        widget->raise();
        widget->activateWindow();
    }
    user::activate(top, false);
    return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) noexcept {
    if (!user::ownWindow(hwnd)) return FALSE;
    if (QWidget* widget = user::widgetOf(hwnd);
        widget != nullptr && user::haveWidgetApplication()) {
        widget->raise();
    }
    HWND top = user::topLevelOf(hwnd);
    // A top-level window is activated as well as raised. A child only moves to the top of the
    // order; the flags make SetWindowPos ignore the zeros.
    if (top == hwnd) return SetForegroundWindow(hwnd);
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

}  // namespace win
