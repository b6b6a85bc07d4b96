// Creating and destroying windows; the table that names them.
#include <win/error.h>

#include <algorithm>

#include "window_internal.h"

namespace win {
namespace user {
namespace {

// Creates windows, keeps the table that maps handles to records, and takes windows apart again.
// CreateWindowExA checks the placement, counts the window in its class, links the record with its
// queue and parent, makes a widget unless the window is message-only, and then sends WM_NCCREATE
// and WM_CREATE. DestroyWindow sends WM_DESTROY from the window down and WM_NCDESTROY from the
// children up, and releaseWindow undoes the links. Window procedures run in between and may
// destroy windows themselves, so handles are checked again after such calls.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// Where a new window goes and what it hangs from.
struct Placement {
    bool messageOnly = false;
    bool child = false;
    HWND parent;  // child windows
    HWND owner;   // owned top-level windows
    QWidget* parentWidget = nullptr;
};

// Fills in the placement, or sets the last error and answers false. Without a parent, or with
// HWND_MESSAGE, the parent, owner and widget fields stay null.
bool place(HWND parent, DWORD style, Placement* p) {
    p->messageOnly = parent == HWND_MESSAGE;
    if ((style & WS_CHILD) && !parent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return false;
    }
    if (!parent || p->messageOnly) return true;
    p->child = (style & WS_CHILD) != 0;
    // An owner is always a top-level window: the top of a child's parents.
    HWND top = parent;
    // Each window visited must exist and belong to the calling thread. A child placement stops
    // after its direct parent; otherwise the walk climbs until it meets a window that is no child.
    // Given a button inside a panel inside a frame, the owner becomes the frame.
    for (;;) {
        bool found = false, childOfParent = false;
        HWND up;
        DWORD thread = 0;
        withWindow(top, [&](Window& w) {
            found = true;
            thread = w.threadId;
            childOfParent = (w.style & WS_CHILD) && w.parent;
            up = w.parent;
            // Only the window the caller named decides this, not the ones above it.
            if (top == parent) p->messageOnly = w.messageOnly;
        });
        if (!found) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        if (thread != GetCurrentThreadId()) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return false;
        }
        if (p->child || !childOfParent) break;
        top = up;
    }
    if (p->child) {
        p->parent = parent;
    } else {
        p->owner = top;
    }
    withWindow(p->child ? parent : top, [&](Window& w) { p->parentWidget = w.widget; });
    return true;
}

void setGeometry(Window& w, bool topLevel, int x, int y, int width, int height) {
    // CW_USEDEFAULT in x overrides y as well, and in width it overrides height: a top-level window
    // becomes 640 by 480, a child 0 by 0.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
        width = topLevel ? kDefaultWidth : 0;
        height = topLevel ? kDefaultHeight : 0;
    }
    w.x = x;
    w.y = y;
    w.width = std::max(width, 0);
    w.height = std::max(height, 0);
}

// Registers a new window with its parent and its thread; false when memory
// runs out (the record is then out of the table again).
bool attach(HWND hwnd, MessageQueue& queue, HWND parent) {
    try {
        queue.windows.push_back(hwnd);
    } catch (...) {
        return false;
    }
    bool ok = true;
    if (parent) {
        withWindow(parent, [&](Window& w) {
            try {
                w.children.push_back(hwnd);
            } catch (...) {
                ok = false;
            }
        });
    }
    // Takes back the entry just added, so the queue does not list a handle whose record the caller
    // is about to remove.
    if (!ok) queue.windows.pop_back();
    return ok;
}

// Every window of the thread that the given one owns.
std::vector<HWND> ownedWindows(MessageQueue& queue, HWND owner) {
    // Answers a copy, because destroying the windows found changes queue.windows.
    std::vector<HWND> owned;
    for (HWND h : queue.windows) {
        withWindow(h, [&](Window& w) {
            if (w.owner == owner) owned.push_back(h);
        });
    }
    return owned;
}

std::vector<HWND> childrenOf(HWND hwnd) {
    std::vector<HWND> children;
    // A copy again: releaseWindow erases from the parent's list while the callers walk it.
    withWindow(hwnd, [&](Window& w) { children = w.children; });
    return children;
}

// WM_DESTROY goes to a window before its children.
void sendDestroy(HWND hwnd) {
    bool first = false;
    withWindow(hwnd, [&](Window& w) {
        // The flag lets WM_DESTROY through once per window, and makes a DestroyWindow call from
        // inside the handler return at once.
        first = !w.destroying;
        w.destroying = true;
    });
    if (first) callProcedure(hwnd, WM_DESTROY, 0, 0);
    // The children are read after the handler has run, so those it destroyed itself are not
    // visited.
    for (HWND child : childrenOf(hwnd)) sendDestroy(child);
}

// WM_NCDESTROY goes to the children before their window; then it is gone.
void finishDestroy(HWND hwnd) {
    for (HWND child : childrenOf(hwnd)) finishDestroy(child);
    // Handlers that ran for the children may have released this window already.
    if (!IsWindow(hwnd)) return;
    callProcedure(hwnd, WM_NCDESTROY, 0, 0);
    releaseWindow(hwnd);
}

}  // namespace

HandleTable<Window, HWND>& windowTable() noexcept {
    // Lives as long as the process: windows left at exit stay reachable.
    static auto* table = new HandleTable<Window, HWND>(HandleKind::Window);
    return *table;
}

void releaseWindow(HWND hwnd) noexcept {
    std::shared_ptr<WindowClass> cls;
    std::shared_ptr<MessageQueue> queue;
    HWND parent;
    QWidget* widget = nullptr;
    // Copies what the later steps need, as the record is gone before the widget and the class are
    // dealt with. The shared pointers keep queue and class alive until the end.
    bool found = withWindow(hwnd, [&](Window& w) {
        cls = w.cls;
        queue = w.queue;
        parent = w.parent;
        widget = w.widget;
        w.widget = nullptr;
    });
    // A second release of the same handle stops here, so the class count drops once per window.
    if (!found) return;
    releaseWindowExt(hwnd);
    if (parent) {
        withWindow(parent, [&](Window& w) {
            w.children.erase(std::remove(w.children.begin(), w.children.end(), hwnd),
                             w.children.end());
        });
    }
    queue->windows.erase(std::remove(queue->windows.begin(), queue->windows.end(), hwnd),
                         queue->windows.end());
    killWindowTimers(*queue, hwnd);
    // The record leaves the table before deleteWidget runs, so the handle no longer names a window
    // by then.
    std::unique_ptr<Window> record = windowTable().remove(hwnd);
    queue->purge(hwnd);
    noteTopLevel(hwnd, false);
    if (widget != nullptr) deleteWidget(widget);
    releaseClass(*cls);
}

void releaseThreadWindows(MessageQueue& queue) noexcept {
    // Newest first: children and owned windows before their windows.
    std::vector<HWND> windows;
    // The list is swapped out because releaseWindow erases from queue.windows, which would upset a
    // loop over it.
    windows.swap(queue.windows);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) releaseWindow(*it);
}

}  // namespace user

using user::Window;
using user::withWindow;

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) noexcept {
    user::Placement placement;
    if (!user::place(parent, style, &placement)) return HWND();
    if (!placement.messageOnly && !user::haveWidgetApplication()) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return HWND();
    }
    std::shared_ptr<user::MessageQueue> queue = user::currentQueueShared();
    if (!queue) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HWND();
    }
    // This adds one to the class's window count. Every failure from here on must give it back,
    // through releaseClass or, once the window is attached, through releaseWindow.
    std::shared_ptr<user::WindowClass> cls = user::acquireClass(className);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return HWND();
    }
    HWND hwnd;
    try {
        auto w = std::make_unique<Window>();
        w->cls = cls;
        w->queue = queue;
        w->threadId = GetCurrentThreadId();
        w->parent = placement.parent;
        w->owner = placement.owner;
        w->messageOnly = placement.messageOnly;
        w->style = style & ~WS_VISIBLE;  // shown once created
        w->exStyle = exStyle;
        w->id = menu.value;
        w->instance = instance;
        w->proc = cls->proc;
        w->extra.resize(static_cast<size_t>(cls->windowExtra));
        user::setGeometry(*w, !placement.child, x, y, width, height);
        hwnd = user::windowTable().insert(std::move(w));
    } catch (...) {
    }
    // The handle is still null when building or inserting the record threw.
    if (!hwnd || !user::attach(hwnd, *queue, placement.parent)) {
        user::windowTable().remove(hwnd);
        user::releaseClass(*cls);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HWND();
    }
    if (!placement.messageOnly) {
        QWidget* widget = nullptr;
        // The default position is passed as a flag of its own, since setGeometry has already
        // turned it into 0 in the record.
        user::WidgetShape shape{!placement.child, x == CW_USEDEFAULT, style, exStyle};
        withWindow(hwnd, [&](Window& w) {
            shape.x = w.x;
            shape.y = w.y;
            shape.width = w.width;
            shape.height = w.height;
        });
        try {
            widget = user::makeWidget(hwnd, placement.parentWidget, shape);
        } catch (...) {
        }
        if (widget == nullptr) {
            // The record is fully linked by now, so releaseWindow undoes queue, parent and class
            // count together.
            user::releaseWindow(hwnd);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return HWND();
        }
        withWindow(hwnd, [&](Window& w) { w.widget = widget; });
        user::qtThread(*queue);  // its widgets go before the application does
        user::widgetCreated(hwnd);
        if (!placement.child) user::noteTopLevel(hwnd, true);
    }
    // Carries the caller's own values: a CW_USEDEFAULT reaches the handlers as it is, not the size
    // setGeometry chose.
    CREATESTRUCTA cs{
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    if (!user::callProcedure(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        user::finishDestroy(hwnd);  // WM_NCDESTROY only: it never was created
        return HWND();
    }
    // The WM_NCCREATE handler may have destroyed the window even though it answered nonzero.
    if (!IsWindow(hwnd)) return HWND();
    if (user::callProcedure(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return HWND();
    }
    if (!IsWindow(hwnd)) return HWND();
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd) noexcept {
    if (!user::ownWindow(hwnd)) {
        // ownWindow's error for a foreign thread is replaced here; the one for an invalid handle
        // stays.
        if (GetLastError() == ERROR_WINDOW_OF_OTHER_THREAD) SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    bool destroying = false;
    std::shared_ptr<user::MessageQueue> queue;
    withWindow(hwnd, [&](Window& w) {
        destroying = w.destroying;
        queue = w.queue;
    });
    if (destroying) return TRUE;  // asked again from its own destruction
    // Owned windows go first. Their handlers may destroy this window too, hence the check that
    // follows.
    for (HWND owned : user::ownedWindows(*queue, hwnd)) DestroyWindow(owned);
    if (!IsWindow(hwnd)) return TRUE;
    user::showWindow(hwnd, SW_HIDE, false);
    user::sendDestroy(hwnd);
    user::finishDestroy(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) noexcept {
    return user::windowThread(hwnd) != 0;
}

}  // namespace win
