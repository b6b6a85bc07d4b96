// Where windows are: their rectangles, moving and sizing, the z-order,
// placement, coordinate conversion, and styles applied to the Qt window.
#include <win/error.h>
#include <win/geometry.h>
#include <win/input.h>
#include <win/paint.h>
#include <win/update.h>
#include <win/winstate.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <map>
#include <mutex>

#include "window_ext.h"

namespace win {
namespace user {
namespace {

// The desktop window's handle: a window-table value that never names an
// entry (generation 0).
constexpr uint32_t kDesktopValue = (uint32_t(HandleKind::Window) << 26) | 1u;

// A copy of a window's entry, taken so that the work can go on outside withWindow. It does not
// follow later changes: code that runs a window procedure has to read it again, or use it
// knowingly as the state from before.
struct Record {
    QRect rect;  // in the parent's client coordinates (screen for top-level)
    QRect client;
    HWND parent;
    DWORD style = 0;
    DWORD exStyle = 0;
    bool child = false;
    QWidget* widget = nullptr;
};

// False when the handle has no entry. A window counts as a child only with both WS_CHILD and a
// parent; otherwise parent stays null here, which is what ends the walks up the parent chain
// below.
bool readRecord(HWND hwnd, Record* r) {
    return withWindow(hwnd, [&](Window& w) {
        r->rect = QRect(w.x, w.y, w.width, w.height);
        r->client = clientArea(w);
        r->child = (w.style & WS_CHILD) && w.parent;
        r->parent = r->child ? w.parent : HWND();
        r->style = w.style;
        r->exStyle = w.exStyle;
        r->widget = w.widget;
    });
}

// Our own geometry changes make Qt report moves and sizes that the records
// already hold; those reports change nothing.
int applyingGeometry = 0;

// Marks a scope in which we set a widget's geometry. It is a counter and not a flag, so that an
// inner scope's end does not switch reports back on for an outer one; widgetMoved and
// widgetResized return at once while it is above 0.
struct Applying {
    Applying() { ++applyingGeometry; }
    ~Applying() { --applyingGeometry; }
};

// Asks the window for its smallest and largest tracking size; the smallest
// becomes its widget's minimum size.
QSize askMinTrack(HWND hwnd, const Record& r) {
    QRect screen = screenRect();
    MINMAXINFO info{};
    info.ptMaxSize = {screen.width(), screen.height()};
    info.ptMaxTrackSize = {screen.width(), screen.height()};
    // Runs the window's own code, which may even destroy the window: callers that go on must check
    // IsWindow again.
    callProcedure(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    QSize min(std::max<LONG>(info.ptMinTrackSize.x, 0), std::max<LONG>(info.ptMinTrackSize.y, 0));
    if (auto ext = windowExt(hwnd)) ext->minTrack = min;
    if (r.widget != nullptr && !r.child && haveWidgetApplication()) r.widget->setMinimumSize(min);
    return min;
}

// The window's new place is in the record: tell the window and refresh what
// shows. `oldRect` is where it was.
void placed(HWND hwnd, const Record& before, const QRect& now, bool redraw) {
    const QRect& old = before.rect;
    if (old.size() != now.size()) {
        // Goes before the client area is read, so that the size sent with WM_SIZE is the one after
        // the scroll bars were laid out.
        layoutScrollBars(hwnd);
        UINT classStyle = 0;
        QRect client;
        DWORD style = 0;
        withWindow(hwnd, [&](Window& w) {
            classStyle = w.cls->style;
            client = clientArea(w);
            style = w.style;
        });
        refreshSurfaces(hwnd);
        if (redraw && (classStyle & (CS_HREDRAW | CS_VREDRAW))) InvalidateRect(hwnd, nullptr, TRUE);
        WPARAM kind = (style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                      : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                              : SIZE_RESTORED;
        callProcedure(hwnd, WM_SIZE, kind, MAKELPARAM(client.width(), client.height()));
    } else if (old.topLeft() != now.topLeft()) {
        refreshSurfaces(hwnd);
    }
    // The WM_SIZE handler may have destroyed the window.
    if (!IsWindow(hwnd)) return;
    if (old.topLeft() != now.topLeft()) {
        callProcedure(hwnd, WM_MOVE, 0, MAKELPARAM(now.x(), now.y()));
    }
    // The parent's pixels that the child no longer covers.
    if (before.child && redraw && old != now && IsWindowVisible(hwnd)) {
        // A child 100 wide moved 30 to the right leaves a strip 30 wide at its old left edge; just
        // that strip is repainted in the parent, not the whole old place.
        QRegion uncovered = QRegion(old) - QRegion(now);
        for (const QRect& part : uncovered) {
            RECT rc{part.left(), part.top(), part.left() + part.width(),
                    part.top() + part.height()};
            InvalidateRect(before.parent, &rc, TRUE);
        }
    }
}

// Puts the window after `after` in the z-order: in the parent's children list, whose front is the
// top, and in the stacking of the Qt widgets. The topmost pair instead changes the WS_EX_TOPMOST
// bit of a top-level window and leaves the lists alone.
void applyZOrder(HWND hwnd, const Record& r, HWND after) {
    if (!r.child && (after == HWND_TOPMOST || after == HWND_NOTOPMOST)) {
        withWindow(hwnd, [&](Window& w) {
            if (after == HWND_TOPMOST) {
                w.exStyle |= WS_EX_TOPMOST;
            } else {
                w.exStyle &= ~WS_EX_TOPMOST;
            }
        });
        // The record already has the new bit; r still holds the style from before, which is what
        // styleChanged wants as the old value. It turns the bit into the Qt stay-on-top flag.
        styleChanged(hwnd, GWL_EXSTYLE, r.exStyle);
        if (r.widget != nullptr && after == HWND_TOPMOST) r.widget->raise();
        return;
    }
    if (r.child) {
        withWindow(r.parent, [&](Window& p) {
            auto& kids = p.children;
            auto it = std::find(kids.begin(), kids.end(), hwnd);
            if (it == kids.end()) return;
            // Taken out before `after` is looked up, since erasing would invalidate the position
            // found.
            kids.erase(it);
            if (after == HWND_BOTTOM) {
                kids.push_back(hwnd);
            } else {
                auto at = std::find(kids.begin(), kids.end(), after);
                // With children A, B, C, placing C after A gives A, C, B. An `after` that is not
                // among the children puts the window at the front.
                kids.insert(after == HWND_TOP || at == kids.end() ? kids.begin() : at + 1, hwnd);
            }
        });
    }
    if (r.widget == nullptr) return;
    if (after == HWND_BOTTOM) {
        r.widget->lower();
    } else if (after == HWND_TOP) {
        r.widget->raise();
    } else if (QWidget* other = widgetOf(after); other != nullptr && r.child) {
        r.widget->stackUnder(other);
    }
}

// The common path of MoveWindow, SetWindowPos and the deferred moves. It works out the new
// rectangle, stores it, applies it to the widget, sends the messages, and then does z-order, style
// and showing. Handlers run in between, hence the repeated IsWindow checks.
BOOL setWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    if (!ownWindow(hwnd)) return FALSE;
    Record r;
    readRecord(hwnd, &r);
    QRect now = r.rect;
    if (!(flags & SWP_NOMOVE)) now.moveTo(x, y);
    if (!(flags & SWP_NOSIZE)) {
        QSize min = askMinTrack(hwnd, r);
        if (!IsWindow(hwnd)) return FALSE;
        // The window's answer to WM_GETMINMAXINFO is a floor: a cx of 50 with a minimum of 120
        // becomes 120. A pure move skips the question and keeps the recorded size.
        now.setSize(QSize(std::max(cx, min.width()), std::max(cy, min.height())));
    }
    if (now != r.rect) {
        // The record is changed before the widget and before any message, so that handlers asking
        // for the window's place already get the new one.
        withWindow(hwnd, [&](Window& w) {
            w.x = now.x();
            w.y = now.y();
            w.width = now.width();
            w.height = now.height();
        });
        if (r.widget != nullptr && haveWidgetApplication()) {
            Applying applying;
            r.widget->setGeometry(now);
        }
        placed(hwnd, r, now, !(flags & SWP_NOREDRAW));
        // The move was done even if a handler then destroyed the window, so this still counts as
        // success.
        if (!IsWindow(hwnd)) return TRUE;
    }
    if (!(flags & SWP_NOZORDER)) applyZOrder(hwnd, r, after);
    // Passes the style read at the start as the old one. Unless a handler changed the style
    // meanwhile, no bit differs and just the Qt window flags are brought up to date.
    if (flags & SWP_FRAMECHANGED) styleChanged(hwnd, GWL_STYLE, r.style);
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

// The arguments of one SetWindowPos call, kept as given until EndDeferWindowPos replays them.
struct DeferredPos {
    HWND hwnd, after;
    int x, y, cx, cy;
    UINT flags;
};

// The open batches by handle value. The mutex guards both next and the map; an entry lives from
// BeginDeferWindowPos to EndDeferWindowPos, or to the first DeferWindowPos that fails on it.
struct DeferBatches {
    std::mutex mutex;
    uint32_t next = 0;
    std::map<uint32_t, std::vector<DeferredPos>> batches;
};

DeferBatches& batches() {
    static auto* b = new DeferBatches;  // lives as long as the process
    return *b;
}

// setWindowFlags hides a shown widget when the flags change. With a platform window present,
// overrideWindowFlags therefore just stores the flags in the widget, and the QWindow has to be
// told separately.
void applyFlags(QWidget* widget, Qt::WindowFlags flags) {
    if (widget->windowFlags() == flags) return;
    if (QWindow* handle = widget->windowHandle()) {
        // A shown window keeps its platform window: no hide and show.
        widget->overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        widget->setWindowFlags(flags);
    }
}

}  // namespace

// Makes the extension on first use, inside withWindow. The result is null when the window has no
// entry or memory runs out, so callers must test it; a pointer they hold keeps the extension alive
// after the window lets go of it.
std::shared_ptr<WindowExt> windowExt(HWND hwnd) noexcept {
    std::shared_ptr<WindowExt> ext;
    withWindow(hwnd, [&](Window& w) {
        if (!w.ext) {
            try {
                w.ext = std::make_shared<WindowExt>();
            } catch (...) {
                return;
            }
        }
        ext = w.ext;
    });
    return ext;
}

QWidget* widgetOf(HWND hwnd) noexcept {
    QWidget* widget = nullptr;
    withWindow(hwnd, [&](Window& w) { widget = w.widget; });
    return widget;
}

HWND desktopWindow() noexcept {
    return HWND(kDesktopValue);
}

// The fixed size stands in when there is no GUI application or no screen, so that geometry calls
// still have something to work with.
QRect screenRect() {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = app->primaryScreen()) return screen->geometry();
    }
    return QRect(0, 0, 1024, 768);
}

// Adds up the top-left corners to the top-level window: a child at (10, 20) in a window at (100,
// 200) gives (110, 220). A handle without an entry ends the sum with what was added so far.
QPoint clientOrigin(HWND hwnd) {
    QPoint origin;
    for (HWND h = hwnd; h;) {
        Record r;
        if (!readRecord(h, &r)) break;
        origin += r.rect.topLeft();
        h = r.parent;
    }
    return origin;
}

// The part of the client area, in the window's own client coordinates, that lies within the client
// areas of its ancestors and the screen. Siblings and other windows on top are not taken off.
// Empty when the window is not visible.
QRect visiblePart(HWND hwnd) {
    if (!IsWindowVisible(hwnd)) return QRect();
    Record r;
    if (!readRecord(hwnd, &r)) return QRect();
    QRect visible = r.client;
    QPoint offset;  // hwnd's client origin in the current window's parent's client area
    for (;;) {
        offset += r.rect.topLeft();
        if (!r.child) {
            visible &= screenRect().translated(-offset);
            break;
        }
        Record parent;
        if (!readRecord(r.parent, &parent)) return QRect();
        // The parent's area is moved into hwnd's coordinates. For a child at x 80 in a parent
        // whose client area spans 0 to 100, it spans -80 to 20, so the child shows its first 20
        // pixels at most.
        visible &= parent.client.translated(-offset);
        r = parent;
    }
    return visible;
}

// Null if the handle, or a parent on the way up, has no entry.
HWND topLevelOf(HWND hwnd) noexcept {
    for (HWND h = hwnd; h;) {
        Record r;
        if (!readRecord(h, &r)) return HWND();
        if (!r.child) return h;
        h = r.parent;
    }
    return HWND();
}

// A window counts as its own descendant here. The walk ends at the first window that is not a
// child, so a parent recorded for a window without WS_CHILD is not followed.
bool isSelfOrDescendant(HWND hwnd, HWND ancestor) noexcept {
    for (HWND h = hwnd; h;) {
        if (h == ancestor) return true;
        Record r;
        if (!readRecord(h, &r)) return false;
        h = r.parent;
    }
    return false;
}

Qt::WindowFlags topLevelFlags(DWORD style, DWORD exStyle, bool creating) {
    Qt::WindowFlags flags = (exStyle & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window;
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared: a
    // border alone is no caption. While creating, a window without WS_POPUP gets a caption even if
    // its style names none.
    bool caption = (style & WS_CAPTION) == WS_CAPTION || (creating && !(style & WS_POPUP));
    if (!caption) flags |= Qt::FramelessWindowHint;
    if (exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

// Carries out a style change that the record already holds. `old` is the value before it, of the
// style that `index` names; the bits that differ decide what is done. Without a widget nothing
// happens.
void styleChanged(HWND hwnd, int index, DWORD old) noexcept {
    Record r;
    if (!readRecord(hwnd, &r) || r.widget == nullptr || !haveWidgetApplication()) return;
    DWORD now = index == GWL_STYLE ? r.style : r.exStyle;
    if (!r.child) {
        // Changing the flags can move or resize the widget; its place is put back under Applying,
        // so that the correction is not taken for a move by the user.
        QRect keep = r.widget->geometry();
        applyFlags(r.widget, topLevelFlags(r.style, r.exStyle, false));
        if (r.widget->geometry() != keep) {
            Applying applying;
            r.widget->setGeometry(keep);
        }
    }
    // The bits tested below belong to the normal style; the same positions mean other things in
    // the extended one.
    if (index != GWL_STYLE) return;
    if ((old ^ now) & WS_DISABLED) {
        withWindow(hwnd, [&](Window& w) { w.style ^= WS_DISABLED; });  // EnableWindow sets it again
        // `now` comes from the copy read at the start, so flipping the bit in the record does not
        // change what is asked for here.
        EnableWindow(hwnd, !(now & WS_DISABLED));
    }
    if ((old ^ now) & (WS_HSCROLL | WS_VSCROLL)) createScrollBars(hwnd);
    if ((old ^ now) & WS_VISIBLE) {
        // The bit is the window's as set; ShowWindow makes it so again.
        withWindow(hwnd, [&](Window& w) { w.style ^= WS_VISIBLE; });
        ShowWindow(hwnd, (now & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
    }
}

void widgetCreated(HWND hwnd) noexcept {
    installInputFilter();
    QWidget* widget = widgetOf(hwnd);
    if (widget == nullptr) return;
    // Without tracking Qt reports mouse moves only while a button is down.
    widget->setMouseTracking(true);
    createScrollBars(hwnd);
    Record r;
    // Gives a top-level widget its minimum size from the start, before the user can drag its
    // border. Children are asked when setWindowPos sizes them.
    if (readRecord(hwnd, &r) && !r.child) askMinTrack(hwnd, r);
}

// Takes over a move that Qt reports, such as the user dragging the window. Unlike setWindowPos it
// posts its message, so the handler does not run inside Qt's event.
void widgetMoved(HWND hwnd) noexcept {
    if (applyingGeometry > 0) return;
    Record r;
    if (!readRecord(hwnd, &r) || r.widget == nullptr) return;
    // Takes just the position from the widget; a changed size is left for widgetResized, which
    // would otherwise see no difference and send no WM_SIZE.
    QRect now(r.widget->geometry().topLeft(), r.rect.size());
    if (now == r.rect) return;
    withWindow(hwnd, [&](Window& w) {
        w.x = now.x();
        w.y = now.y();
    });
    refreshSurfaces(hwnd);
    PostMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(now.x(), now.y()));
}

// The counterpart of widgetMoved for sizes. The position is stored as well, since dragging the
// left or top edge changes both.
void widgetResized(HWND hwnd) noexcept {
    if (applyingGeometry > 0) return;
    Record r;
    if (!readRecord(hwnd, &r) || r.widget == nullptr) return;
    QRect now = r.widget->geometry();
    if (now.size() == r.rect.size()) return;
    UINT classStyle = 0;
    QRect client;
    DWORD style = 0;
    withWindow(hwnd, [&](Window& w) {
        w.x = now.x();
        w.y = now.y();
        w.width = now.width();
        w.height = now.height();
        classStyle = w.cls->style;
    });
    layoutScrollBars(hwnd);
    // A second read, since layoutScrollBars has to see the new size first and the client area is
    // wanted as it is after that.
    withWindow(hwnd, [&](Window& w) {
        client = clientArea(w);
        style = w.style;
    });
    refreshSurfaces(hwnd);
    if (classStyle & (CS_HREDRAW | CS_VREDRAW)) InvalidateRect(hwnd, nullptr, TRUE);
    WPARAM kind = (style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                  : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                          : SIZE_RESTORED;
    PostMessageA(hwnd, WM_SIZE, kind, MAKELPARAM(client.width(), client.height()));
}

}  // namespace user

using user::Record;

BOOL GetWindowRect(HWND hwnd, RECT* rect) noexcept {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    QRect r;
    if (hwnd == user::desktopWindow()) {
        r = user::screenRect();
    } else {
        Record rec;
        if (!user::readRecord(hwnd, &rec)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // A child's rectangle is relative to its parent's client area, so the parent's origin on
        // the screen is added; a top-level one is in screen coordinates already.
        r = QRect(
            rec.parent ? user::clientOrigin(rec.parent) + rec.rect.topLeft() : rec.rect.topLeft(),
            rec.rect.size());
    }
    *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) noexcept {
    // SWP_NOZORDER makes the null insertAfter unused.
    return user::setWindowPos(hwnd, HWND(), x, y, width, height,
                              SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) noexcept {
    return user::setWindowPos(hwnd, insertAfter, x, y, cx, cy, flags);
}

HDWP BeginDeferWindowPos(int count) noexcept {
    if (count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HDWP();
    }
    try {
        auto& b = user::batches();
        std::lock_guard<std::mutex> lock(b.mutex);
        uint32_t id = ++b.next;
        // When the counter wraps round, 0 is skipped: a null handle means failure to callers.
        if (id == 0) id = ++b.next;
        // The count is just a hint. The cap keeps a huge one from claiming memory ahead of use,
        // and a batch can still grow past it.
        b.batches[id].reserve(size_t(std::min(count, 1024)));
        return HDWP(id);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HDWP();
    }
}

// Adds one move to the batch and returns the same handle. A bad window or lack of memory drops the
// whole batch, so none of its moves are made and later calls with its handle fail.
HDWP DeferWindowPos(HDWP batch, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                    UINT flags) noexcept {
    auto& b = user::batches();
    std::lock_guard<std::mutex> lock(b.mutex);
    auto it = b.batches.find(batch.value);
    if (it == b.batches.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return HDWP();
    }
    if (!IsWindow(hwnd)) {
        b.batches.erase(it);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return HDWP();
    }
    try {
        it->second.push_back({hwnd, insertAfter, x, y, cx, cy, flags});
    } catch (...) {
        b.batches.erase(it);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HDWP();
    }
    return batch;
}

BOOL EndDeferWindowPos(HDWP batch) noexcept {
    std::vector<user::DeferredPos> moves;
    {
        auto& b = user::batches();
        std::lock_guard<std::mutex> lock(b.mutex);
        auto it = b.batches.find(batch.value);
        if (it == b.batches.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Taken out under the lock but carried out after it is released: SetWindowPos runs window
        // procedures, and one that used a deferred batch itself would block on the mutex for good.
        moves.swap(it->second);
        b.batches.erase(it);
    }
    BOOL ok = TRUE;
    for (const auto& m : moves) {
        // A move that fails, say because its window has gone since, does not stop the rest; it
        // just makes the result FALSE.
        if (!SetWindowPos(m.hwnd, m.after, m.x, m.y, m.cx, m.cy, m.flags)) ok = FALSE;
    }
    return ok;
}

namespace user {
namespace {

// Adds the client origin (sign 1) or takes it away (-1).
BOOL shiftByClientOrigin(HWND hwnd, POINT* point, int sign) {
    if (point == nullptr) return FALSE;
    // Client and screen coordinates are the same for the desktop. It is tested first because its
    // handle names no entry in the window table.
    if (hwnd == desktopWindow()) return TRUE;
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    QPoint o = clientOrigin(hwnd);
    point->x += sign * o.x();
    point->y += sign * o.y();
    return TRUE;
}

}  // namespace
}  // namespace user

// With a client origin of (110, 220), the client point (5, 5) becomes (115, 225); ScreenToClient
// takes the same origin away again.
BOOL ClientToScreen(HWND hwnd, POINT* point) noexcept {
    return user::shiftByClientOrigin(hwnd, point, 1);
}

BOOL ScreenToClient(HWND hwnd, POINT* point) noexcept {
    return user::shiftByClientOrigin(hwnd, point, -1);
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) noexcept {
    // The caller has to fill in length before the call.
    if (placement == nullptr || placement->length != sizeof(WINDOWPLACEMENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Record r;
    if (!user::readRecord(hwnd, &r)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // For a minimized or maximized top-level window the record holds its present place, so the one
    // to restore to is asked from Qt. If Qt has none, the recorded rectangle is reported.
    QRect normal = r.rect;
    if (!r.child && r.widget != nullptr && user::haveWidgetApplication() &&
        (r.style & (WS_MINIMIZE | WS_MAXIMIZE))) {
        QRect n = r.widget->normalGeometry();
        if (n.isValid()) normal = n;
    }
    placement->flags = 0;
    // Minimized is tested first, so a window with both bits reports as minimized.
    placement->showCmd = (r.style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                         : (r.style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                   : SW_SHOWNORMAL;
    placement->ptMinPosition = {-1, -1};
    placement->ptMaxPosition = {-1, -1};
    placement->rcNormalPosition = {normal.left(), normal.top(), normal.left() + normal.width(),
                                   normal.top() + normal.height()};
    return TRUE;
}

// Also FALSE for a handle without an entry, so FALSE alone does not prove that the window exists.
BOOL IsIconic(HWND hwnd) noexcept {
    Record r;
    return user::readRecord(hwnd, &r) && (r.style & WS_MINIMIZE) != 0;
}

BOOL IsZoomed(HWND hwnd) noexcept {
    Record r;
    return user::readRecord(hwnd, &r) && (r.style & WS_MAXIMIZE) != 0;
}

}  // namespace win
