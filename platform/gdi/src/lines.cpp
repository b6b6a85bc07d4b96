// Lines: LineTo and Polyline.
#include <win/error.h>

#include "figure.h"

namespace win {

using namespace gdi;

namespace {

// A line needs at least two points. Polyline asks this first, so that bytesOf and the copy loop
// run only with a non-null array and a positive count.
bool badPoints(const POINT* points, int count) {
    if (points != nullptr && count >= 2) return false;
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
}

}  // namespace

BOOL LineTo(HDC hdc, int x, int y) noexcept {
    return onDrawing(hdc, Call(GdiCall::LineTo, {x, y}), [&](Dc& dc) {
        const POINT from = toDevice(dc.mapping, dc.position.x, dc.position.y);
        // The current position is kept in logical units and mapped anew for each line, so a
        // mapping changed between two calls also moves where the next line starts.
        Figure(dc).lines({from, toDevice(dc.mapping, x, y)}, false);
        dc.position = {x, y};
        return true;
    });
}

BOOL Polyline(HDC hdc, const POINT* points, int count) noexcept {
    if (badPoints(points, count)) return FALSE;
    const Call call(GdiCall::Polyline, {count}, bytesOf(points, size_t(count)));
    return onDrawing(hdc, call, [&](Dc& dc) {
        std::vector<POINT> device(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            device[size_t(i)] = toDevice(dc.mapping, points[i].x, points[i].y);
        Figure(dc).lines(device, false);
        return true;
    });
}

}  // namespace win
