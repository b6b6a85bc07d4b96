// Update regions: what WM_PAINT is made for.
#include <win/error.h>
#include <win/update.h>

#include "window_internal.h"

namespace win {
namespace user {
namespace {

// The part of the client area a rectangle covers (all of it for null).
QRect clientPart(const Window& w, const RECT* rect) {
    QRect client = clientArea(w);
    if (rect == nullptr) return client;
    // An empty or inverted rectangle covers nothing, unlike null: left 10 and right 10 gives an
    // empty part.
    if (rect->right <= rect->left || rect->bottom <= rect->top) return QRect();
    return client.intersected(
        QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
}

}  // namespace
}  // namespace user

using user::Window;
using user::withWindow;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) noexcept {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!IsWindowVisible(hwnd)) return TRUE;  // hidden windows are painted when shown
    std::shared_ptr<user::MessageQueue> queue;
    withWindow(hwnd, [&](Window& w) {
        QRect part = user::clientPart(w, rect);
        if (part.isEmpty()) return;
        w.update += part;
        // An erase request sticks: a later call without it does not cancel it. ValidateRect drops
        // it once the region is empty.
        w.erase = w.erase || erase;
        queue = w.queue;
    });
    // The queue is still null when the rectangle misses the client area, and then no paint is
    // marked.
    if (queue) queue->markPaint(hwnd);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) noexcept {
    bool clean = false;
    std::shared_ptr<user::MessageQueue> queue;
    if (!withWindow(hwnd, [&](Window& w) {
            w.update -= user::clientPart(w, rect);
            // Null empties the whole region, including any part outside the present client area
            // that the subtraction would leave.
            if (rect == nullptr) w.update = QRegion();
            clean = w.update.isEmpty();
            if (clean) w.erase = false;
            queue = w.queue;
        })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (clean) queue->unmarkPaint(hwnd);
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) noexcept {
    QRect bounds;
    if (!withWindow(hwnd, [&](Window& w) { bounds = w.update.boundingRect(); })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // RECT edges are exclusive while QRect::right() is left + width - 1, so they are computed from
    // the size: left 10 and width 20 give right 30.
    if (rect != nullptr) {
        *rect = bounds.isEmpty() ? RECT{0, 0, 0, 0}
                                 : RECT{bounds.left(), bounds.top(), bounds.left() + bounds.width(),
                                        bounds.top() + bounds.height()};
    }
    return !bounds.isEmpty();
}

BOOL UpdateWindow(HWND hwnd) noexcept {
    if (!user::ownWindow(hwnd)) return FALSE;
    // Calls the procedure directly instead of waiting for the queue, and only when something needs
    // painting.
    if (GetUpdateRect(hwnd, nullptr, FALSE)) user::callProcedure(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

}  // namespace win
