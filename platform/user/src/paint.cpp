// Painting: window surfaces, their device contexts, BeginPaint and EndPaint,
// scrolling, and the widget's paint that copies a surface out.
#include <win/bitblt.h>
#include <win/dc.h>
#include <win/error.h>
#include <win/gdiobj.h>
#include <win/geometry.h>
#include <win/metrics.h>
#include <win/paint.h>
#include <win/surfacedc.h>
#include <win/update.h>

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "window_ext.h"

namespace win {
namespace user {
namespace {

// All four bytes are set, since Format_RGB32 keeps its unused top byte at 0xFF.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// DCs of the screen handed out by GetDC(null) and GetDC(desktop).
struct ScreenDcs {
    // The list belongs to the whole process, not to a window or thread, so each use takes this
    // lock.
    std::mutex mutex;
    std::vector<HDC> dcs;
};

ScreenDcs& screenDcs() {
    static auto* s = new ScreenDcs;  // lives as long as the process
    return *s;
}

// Windows of this thread that hold DCs: what they draw is shown before Qt
// runs its event loop again.
std::vector<HWND>& drawingWindows() {
    static std::vector<HWND> none;
    MessageQueue* queue = currentQueue();
    return queue != nullptr ? queue->drawingWindows : none;
}

SurfaceTarget targetOf(WindowExt& ext, const QRect& limit) {
    SurfaceTarget t{};
    // Without a surface the target keeps null pixels and zero size, so a DC can exist while its
    // window shows nothing.
    if (!ext.surface.isNull()) {
        t.pixels = ext.surface.bits();
        t.width = ext.surface.width();
        t.height = ext.surface.height();
        t.stride = size_t(ext.surface.bytesPerLine());
    }
    // The surface holds only the visible part of the window, so its pixel (0, 0) is the top left
    // of visible in client coordinates.
    t.origin = {ext.visible.x(), ext.visible.y()};
    QRect part = QRect(QPoint(0, 0), ext.visible.size());
    // A null limit means no limit. Others come in client coordinates and are shifted to the
    // surface: with visible at (10, 0) and 100 by 50 in size, a limit of 30 by 20 at (0, 0) leaves
    // x 0 to 19 and y 0 to 19.
    if (!limit.isNull()) part &= limit.translated(-ext.visible.topLeft());
    t.limit = {part.left(), part.top(), part.left() + part.width(), part.top() + part.height()};
    // An empty intersection can have odd coordinates, so it is written as plain zeros.
    if (part.isEmpty()) t.limit = {0, 0, 0, 0};
    return t;
}

// Brings one window's surface in line with its visible part.
void refreshOne(HWND hwnd) {
    if (widgetOf(hwnd) == nullptr) return;
    std::shared_ptr<WindowExt> ext = windowExt(hwnd);
    if (!ext || ext->attached) return;  // an attached widget paints itself
    QRect visible = visiblePart(hwnd);
    // Each empty rectangle becomes the null one, so the comparison and the null tests below have a
    // single form to deal with.
    if (visible.isEmpty()) visible = QRect();
    // Nothing to do when the part is the same and a surface exists exactly when something is
    // visible. This keeps repeated calls cheap and the pixels untouched.
    if (visible == ext->visible && visible.isNull() == ext->surface.isNull()) return;
    QImage surface;
    QRect kept;
    if (!visible.isNull()) {
        surface = QImage(visible.size(), QImage::Format_RGB32);
        if (surface.isNull()) {
            visible = QRect();  // no memory: nothing shows until the next change
        } else {
            surface.fill(kWhite);
            // The overlap of old and new keeps its pixels. If visible moves from x 0 to 99 to x 20
            // to 119, kept is x 20 to 99, copied from column 20 of the old surface to column 0 of
            // the new one.
            kept = visible & ext->visible;
            if (!ext->surface.isNull() && !kept.isEmpty()) {
                const QImage& old = ext->surface;
                // Format_RGB32 takes four bytes for each pixel.
                const int bytes = kept.width() * 4;
                for (int y = kept.top(); y <= kept.bottom(); ++y) {
                    const uchar* from = old.constScanLine(y - ext->visible.top()) +
                                        (kept.left() - ext->visible.left()) * 4;
                    uchar* to =
                        surface.scanLine(y - visible.top()) + (kept.left() - visible.left()) * 4;
                    std::memcpy(to, from, size_t(bytes));
                }
            }
        }
    }
    ext->visible = visible;
    ext->surface = std::move(surface);
    // Open DCs still point at the old surface's pixels, which are gone now, so each must be turned
    // to the new one before anything draws again.
    for (const WindowExt::Dc& d : ext->dcs) RetargetSurfaceDC(d.dc, targetOf(*ext, d.limit));
    // Only what had no pixels before is invalidated; the kept part needs no painting by the
    // program.
    QRegion fresh = QRegion(visible) - QRegion(kept);
    for (const QRect& part : fresh) {
        RECT rc{part.left(), part.top(), part.left() + part.width(), part.top() + part.height()};
        InvalidateRect(hwnd, &rc, TRUE);
    }
}

HDC screenDc() {
    QRect screen = screenRect();
    // The target has no pixels, so a screen DC knows the size of the screen but has no surface
    // behind it.
    SurfaceTarget none{};
    HDC dc = CreateSurfaceDC(none, screen.width(), screen.height());
    if (!dc) return dc;
    ScreenDcs& s = screenDcs();
    std::lock_guard<std::mutex> lock(s.mutex);
    try {
        s.dcs.push_back(dc);
    } catch (...) {
        // releaseScreenDc frees only DCs on the list, so one that could not be listed has to be
        // deleted at once.
        DeleteDC(dc);
        return HDC();
    }
    return dc;
}

bool releaseScreenDc(HDC dc) {
    ScreenDcs& s = screenDcs();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = std::find(s.dcs.begin(), s.dcs.end(), dc);
    // A handle that is not on the list, such as one released before, is refused and not deleted.
    if (it == s.dcs.end()) return false;
    s.dcs.erase(it);
    DeleteDC(dc);
    return true;
}

HDC windowDc(HWND hwnd, const QRect& limit) {
    if (!ownWindow(hwnd)) return HDC();
    std::shared_ptr<WindowExt> ext = windowExt(hwnd);
    if (!ext) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HDC();
    }
    // The surface is brought up to date first, so that the new DC gets current pixels and a
    // current origin.
    refreshOne(hwnd);
    QRect screen = screenRect();
    HDC dc = CreateSurfaceDC(targetOf(*ext, limit), screen.width(), screen.height());
    if (!dc) return dc;
    try {
        // The limit is kept with the DC because refreshOne and dropSurface need it to work out the
        // target again.
        ext->dcs.push_back({dc, limit});
        auto& drawing = drawingWindows();
        // A window is listed once, however many DCs it holds.
        if (std::find(drawing.begin(), drawing.end(), hwnd) == drawing.end())
            drawing.push_back(hwnd);
    } catch (...) {
        DeleteDC(dc);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HDC();
    }
    return dc;
}

void updateWidget(HWND hwnd) {
    QWidget* widget = widgetOf(hwnd);
    // update() only asks for a paint; Qt calls for it later and joins several requests into one.
    if (widget != nullptr && haveWidgetApplication()) widget->update();
}

// Copies the part of the surface within `area` (surface coordinates) by
// (dx, dy); the source is read before anything is written.
void movePixels(QImage& surface, const QRect& to, int dx, int dy) {
    if (to.isEmpty()) return;
    // The rectangle given is the destination, so the source lies at the opposite offset. The copy
    // is needed because the two may overlap.
    const QImage from = surface.copy(to.translated(-dx, -dy));
    const int bytes = to.width() * 4;
    for (int y = 0; y < to.height(); ++y) {
        std::memcpy(surface.scanLine(to.top() + y) + to.left() * 4, from.constScanLine(y),
                    size_t(bytes));
    }
}

}  // namespace

void refreshSurfaces(HWND hwnd) noexcept {
    try {
        refreshOne(hwnd);
        std::vector<HWND> children;
        // The child list is copied so that the recursion runs outside withWindow and does not
        // depend on the list staying unchanged.
        withWindow(hwnd, [&](Window& w) { children = w.children; });
        for (HWND child : children) refreshSurfaces(child);
    } catch (...) {
        // No memory: the surfaces stay as they were.
    }
}

void dropSurface(HWND hwnd) noexcept {
    std::shared_ptr<WindowExt> ext;
    withWindow(hwnd, [&](Window& w) { ext = w.ext; });
    if (!ext) return;
    // Both fields are cleared before the loop, since targetOf reads them. The DCs stay open but
    // have no pixels and an empty limit from here on.
    ext->visible = QRect();
    ext->surface = QImage();
    for (const WindowExt::Dc& d : ext->dcs) RetargetSurfaceDC(d.dc, targetOf(*ext, d.limit));
}

void releaseWindowDcs(HWND hwnd) noexcept {
    std::shared_ptr<WindowExt> ext;
    withWindow(hwnd, [&](Window& w) { ext = w.ext; });
    auto& drawing = drawingWindows();
    // The window leaves the drawing list even if it has no extra state, so showDrawing does not
    // meet it again.
    drawing.erase(std::remove(drawing.begin(), drawing.end(), hwnd), drawing.end());
    if (!ext) return;
    for (const WindowExt::Dc& d : ext->dcs) DeleteDC(d.dc);
    ext->dcs.clear();
}

void showDrawing() noexcept {
    auto& drawing = drawingWindows();
    // The updates come before the pruning, so a window whose last DC has been released is still
    // shown once more.
    for (HWND hwnd : drawing) updateWidget(hwnd);
    drawing.erase(std::remove_if(drawing.begin(), drawing.end(),
                                 [](HWND h) {
                                     std::shared_ptr<WindowExt> ext;
                                     withWindow(h, [&](Window& w) { ext = w.ext; });
                                     // A window that still holds a DC stays listed, because it can
                                     // go on drawing without any further call that would announce
                                     // it.
                                     return !ext || ext->dcs.empty();
                                 }),
                  drawing.end());
}

void paintWidget(HWND hwnd, QWidget* widget, const QRegion& region) {
    // The visible part may have changed since the last refresh, so the surface is brought in line
    // before it is copied to the widget.
    refreshOne(hwnd);
    std::shared_ptr<WindowExt> ext;
    withWindow(hwnd, [&](Window& w) { ext = w.ext; });
    if (!ext || ext->surface.isNull()) return;
    QPainter painter(widget);
    painter.setClipRegion(region);
    painter.drawImage(ext->visible.topLeft(), ext->surface);
}

LRESULT eraseBackground(HWND hwnd, HDC dc) noexcept {
    HBRUSH brush;
    withWindow(hwnd, [&](Window& w) { brush = w.cls->background; });
    // 0 tells the caller that nothing was erased; BeginPaint passes this on in fErase.
    if (!brush || !dc) return 0;
    // A colour index + 1 names the system colour's brush.
    if (brush.value >= 1 && brush.value <= COLOR_INFOBK + 1) {
        brush = GetSysColorBrush(int(brush.value) - 1);
    }
    RECT box;
    // The clip box keeps the fill to the part the DC may draw on, which under BeginPaint is the
    // bounds of the update region.
    if (GetClipBox(dc, &box) == RGN_ERROR) return 0;
    HGDIOBJ old = SelectObject(dc, brush);
    if (!old) return 0;
    // PATCOPY uses only the selected brush, so no source DC is needed. The old brush is put back
    // afterwards, as the DC belongs to the caller.
    BitBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, HDC(), 0, 0, PATCOPY);
    SelectObject(dc, old);
    return 1;
}

}  // namespace user

using user::WindowExt;

HDC GetDC(HWND hwnd) noexcept {
    // A null handle and the desktop window both mean the screen, whose DCs are kept on a separate
    // list; ReleaseDC makes the same choice and must be given a matching window.
    if (!hwnd || hwnd == user::desktopWindow()) return user::screenDc();
    return user::windowDc(hwnd, QRect());
}

int ReleaseDC(HWND hwnd, HDC dc) noexcept {
    if (!dc) return 0;
    if (!hwnd || hwnd == user::desktopWindow()) return user::releaseScreenDc(dc) ? 1 : 0;
    std::shared_ptr<WindowExt> ext;
    user::withWindow(hwnd, [&](user::Window& w) { ext = w.ext; });
    if (!ext) return 0;
    // The DC must be one of this window's own; a foreign or already released handle gives 0 and is
    // not deleted.
    auto it = std::find_if(ext->dcs.begin(), ext->dcs.end(),
                           [&](const WindowExt::Dc& d) { return d.dc == dc; });
    if (it == ext->dcs.end()) return 0;
    ext->dcs.erase(it);
    DeleteDC(dc);
    user::updateWidget(hwnd);
    return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) noexcept {
    if (ps == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HDC();
    }
    if (!user::ownWindow(hwnd)) return HDC();
    QRect bounds;
    bool erase = false;
    // The bounds and the erase flag are read before ValidateRect, which would otherwise have
    // cleared them.
    user::withWindow(hwnd, [&](user::Window& w) {
        bounds = w.update.boundingRect();
        erase = w.erase;
    });
    // Validating before any drawing means that an area invalidated while the window paints is kept
    // for the next paint.
    ValidateRect(hwnd, nullptr);
    // An empty update region paints nothing.
    QRect limit = bounds.isEmpty() ? QRect(0, 0, 0, 1) : bounds;
    HDC dc = user::windowDc(hwnd, limit);
    if (!dc) return dc;
    *ps = PAINTSTRUCT{};
    ps->hdc = dc;
    if (!bounds.isEmpty()) {
        ps->rcPaint = {bounds.left(), bounds.top(), bounds.left() + bounds.width(),
                       bounds.top() + bounds.height()};
    }
    ps->fErase = FALSE;
    if (erase) {
        // A procedure that answers 0 did not erase, so fErase becomes TRUE and the program must do
        // it itself.
        ps->fErase =
            user::callProcedure(hwnd, WM_ERASEBKGND, static_cast<WPARAM>(dc.value), 0) == 0;
    }
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) noexcept {
    if (ps == nullptr) return FALSE;
    ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* rect, const RECT* clip) noexcept {
    if (!user::ownWindow(hwnd)) return FALSE;
    std::shared_ptr<WindowExt> ext = user::windowExt(hwnd);
    if (!ext) return FALSE;
    user::refreshOne(hwnd);
    QRect client;
    user::withWindow(hwnd, [&](user::Window& w) { client = user::clientArea(w); });
    auto toQRect = [](const RECT& r) {
        // This QRect constructor takes the last point inside, so an exclusive RECT edge of 10
        // becomes 9.
        return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    };
    const QRect area = rect != nullptr ? client & toQRect(*rect) : client;
    const QRect limit = clip != nullptr ? client & toQRect(*clip) : client;
    const QRect visible = ext->visible;
    // Destinations that get pixels which exist on the surface.
    const QRect moved =
        area.translated(dx, dy) & limit & visible & (area & visible).translated(dx, dy);
    // With an area of x 0 to 99 that is wholly visible and dx of 10, moved is x 10 to 99: those 90
    // columns have a source on the surface.
    if (!moved.isEmpty() && !ext->surface.isNull()) {
        user::movePixels(ext->surface, moved.translated(-visible.topLeft()), dx, dy);
    }
    // The update region moves with the pixels; what they uncovered is new.
    std::shared_ptr<user::MessageQueue> queue;
    user::withWindow(hwnd, [&](user::Window& w) {
        QRegion inArea = w.update & QRegion(area);
        // Update areas outside the scrolled area stay where they are; those inside shift and are
        // cut to the limit, so nothing outside the clip is marked.
        w.update = (w.update - inArea) + (inArea.translated(dx, dy) & QRegion(limit));
        if (!w.update.isEmpty()) queue = w.queue;
    });
    // The queue is told after withWindow has returned, and only if something is left to paint.
    if (queue) queue->markPaint(hwnd);
    // What lies in the scrolled area but received no pixels; in the example above this is x 0 to
    // 9.
    QRegion uncovered = QRegion(area & limit & visible) - QRegion(moved);
    for (const QRect& part : uncovered) {
        RECT rc{part.left(), part.top(), part.left() + part.width(), part.top() + part.height()};
        InvalidateRect(hwnd, &rc, TRUE);
    }
    // Child windows follow only when the whole client area scrolls, not when a rectangle is given.
    if (rect == nullptr) {
        std::vector<HWND> children;
        user::withWindow(hwnd, [&](user::Window& w) { children = w.children; });
        for (HWND child : children) {
            RECT r;
            // Moving one child can run code that destroys another, so a handle from the copied
            // list may no longer be a window.
            if (!GetWindowRect(child, &r)) continue;
            POINT at{r.left, r.top};
            // GetWindowRect answers in screen coordinates, while a child is placed in those of its
            // parent's client area.
            ScreenToClient(hwnd, &at);
            SetWindowPos(child, HWND(), at.x + dx, at.y + dy, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        }
    }
    user::updateWidget(hwnd);
    return TRUE;
}

HWND GetDesktopWindow() noexcept {
    return user::desktopWindow();
}

}  // namespace win
