// The clip region of a DC.
#include <win/error.h>
#include <win/region.h>

#include <algorithm>

#include "gdi_internal.h"
#include "mapping.h"

namespace win::gdi {

// Keeps a DC's clip region and answers what of the DC can be seen. The functions that change the
// clip run inside setState and end in selectClip, which stores the region and reports the kind of
// what is then visible. The queries run inside withDc and set nothing in the DC. The clip is held
// in device units, so boxes and points given in logical units are mapped first, and GetClipBox
// maps its answer back.
int regionKind(const QRegion& region) {
    if (region.isEmpty()) return NULLREGION;
    return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Null drops the clip, while an empty region still sets hasClip. The region is copied in, so the
// caller's own may change or go away afterwards. The result is the kind of dc.visible() after the
// change, not of the region passed.
int selectClip(Dc& dc, const QRegion* region) {
    dc.hasClip = region != nullptr;
    dc.clipRegion = region != nullptr ? *region : QRegion();
    return regionKind(dc.visible());
}

}  // namespace win::gdi

namespace win {

using namespace gdi;

namespace {

// The device box of a logical box as a rectangle.
QRect deviceQRect(const Dc& dc, int left, int top, int right, int bottom) {
    const RECT d = deviceRect(dc, left, top, right, bottom);
    // The sizes are worked out in 64 bits because edges far apart overflow an int: from
    // -2000000000 to 2000000000 is 4000000000, which is cut to 2147483647.
    return QRect(d.left, d.top, int(std::min<int64_t>(int64_t(d.right) - d.left, INT32_MAX)),
                 int(std::min<int64_t>(int64_t(d.bottom) - d.top, INT32_MAX)));
}

template <class F>
int changeClip(HDC hdc, GdiCall id, int left, int top, int right, int bottom, F&& f) {
    return setState(hdc, RGN_ERROR, Call(id, {left, top, right, bottom}), [&](Dc& dc) {
        // With no clip set yet the starting point is dc.clip(), so that excluding a box has an
        // area to cut from.
        const QRegion base = dc.hasClip ? dc.clipRegion : QRegion(dc.clip());
        const QRegion box(deviceQRect(dc, left, top, right, bottom));
        const QRegion clip = f(base, box);
        return selectClip(dc, &clip);
    });
}

}  // namespace

int SelectClipRgn(HDC hdc, HRGN hrgn) noexcept {
    return setState(hdc, RGN_ERROR, Call(GdiCall::SelectClipRgn, {int32_t(hrgn.value)}),
                    [&](Dc& dc) -> int {
                        if (!hrgn) return selectClip(dc, nullptr);
                        const Region* r = regions().find(hrgn);
                        if (r == nullptr) {
                            SetLastError(ERROR_INVALID_HANDLE);
                            return RGN_ERROR;
                        }
                        return selectClip(dc, &r->region);
                    });
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) noexcept {
    return changeClip(hdc, GdiCall::IntersectClipRect, left, top, right, bottom,
                      [](const QRegion& a, const QRegion& b) { return a.intersected(b); });
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) noexcept {
    return changeClip(hdc, GdiCall::ExcludeClipRect, left, top, right, bottom,
                      [](const QRegion& a, const QRegion& b) { return a.subtracted(b); });
}

int GetClipBox(HDC hdc, RECT* rect) noexcept {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return RGN_ERROR;
    }
    return withDc(hdc, RGN_ERROR, [&](Dc& dc) -> int {
        const QRegion visible = dc.visible();
        const QRect box = visible.boundingRect();
        if (box.isEmpty()) {
            *rect = {0, 0, 0, 0};
            return NULLREGION;
        }
        const POINT a = toLogical(dc.mapping, box.left(), box.top());
        // The far corner is left plus width because QRect::right() is one less. A mapping can flip
        // an axis, so the two corners are sorted before they are stored.
        const POINT b = toLogical(dc.mapping, box.left() + box.width(), box.top() + box.height());
        *rect = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        return regionKind(visible);
    });
}

BOOL PtVisible(HDC hdc, int x, int y) noexcept {
    return withDc(hdc, FALSE, [&](Dc& dc) -> BOOL {
        const POINT p = toDevice(dc.mapping, x, y);
        return dc.visible().contains(QPoint(p.x, p.y)) ? TRUE : FALSE;
    });
}

BOOL RectVisible(HDC hdc, const RECT* rect) noexcept {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return withDc(hdc, FALSE, [&](Dc& dc) -> BOOL {
        const QRect box = deviceQRect(dc, rect->left, rect->top, rect->right, rect->bottom);
        return dc.visible().intersects(box) ? TRUE : FALSE;
    });
}

}  // namespace win
