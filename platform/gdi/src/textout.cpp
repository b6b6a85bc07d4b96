// TextOutA and ExtTextOutA.
#include "textout.h"

#include <win/error.h>
#include <win/text.h>

#include <algorithm>
#include <cmath>

#include "mapping.h"

namespace win::gdi {

// Draws strings on a device context. Both entry points check their arguments, pack them into a
// call that can be recorded, and hand onDrawing a lambda that runs textOut. That takes the DC's
// font, lays the text out at the horizontal font scale and passes the layout to drawAtPoint, which
// maps the reference point to device pixels, draws and, under TA_UPDATECP, moves the current
// position. A rectangle's corners are mapped one by one and then sorted, since a mapping may flip
// either axis.
QRect deviceRect(const Dc& dc, const RECT& rect) {
    const POINT a = toDevice(dc.mapping, rect.left, rect.top);
    const POINT b = toDevice(dc.mapping, rect.right, rect.bottom);
    const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    return QRect(left, top, right - left, bottom - top);
}

void drawAtPoint(Dc& dc, RealFont& font, int x, int y, UINT options, const RECT* rect,
                 const TextLayout& layout) {
    const bool updateCp = (dc.textAlign & TA_UPDATECP) != 0;
    const POINT at = updateCp ? dc.position : POINT{x, y};
    const POINT d = toDevice(dc.mapping, at.x, at.y);
    QRect r;
    if (rect != nullptr) r = deviceRect(dc, *rect);
    const QPointF moved = drawLayout(dc, font, QPointF(d.x, d.y), dc.textAlign, options,
                                     rect != nullptr ? &r : nullptr, layout);
    if (!updateCp) return;
    // The current position goes to the other end of the text (it stays for
    // centred text).
    const UINT horizontal = dc.textAlign & TA_CENTER;
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so the masked value is compared whole.
    // Right-aligned text ends at its left side, hence -1.
    const double k = horizontal == TA_CENTER ? 0 : horizontal == TA_RIGHT ? -1 : 1;
    dc.position = toLogical(dc.mapping, LONG(std::lround(d.x + k * moved.x())),
                            LONG(std::lround(d.y + k * moved.y())));
}

}  // namespace win::gdi

namespace win {

using namespace gdi;

namespace {

bool textOut(Dc& dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, int count,
             const INT* advances) {
    RealFont* f = dcFont(dc);
    if (f == nullptr) return false;
    TextLayout layout;
    layoutText(*f, text, count, advances, fontScale(dc).x, layout);
    drawAtPoint(dc, *f, x, y, options, rect, layout);
    return true;
}

}  // namespace

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count) noexcept {
    // A negative count must be refused before size_t(count) below turns it into a huge length; a
    // null text passes with a count of 0.
    if (count < 0 || (text == nullptr && count > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return onDrawing(hdc, Call(GdiCall::TextOutA, {x, y, count}, bytesOf(text, size_t(count))),
                     [&](Dc& dc) { return textOut(dc, x, y, 0, nullptr, text, count, nullptr); });
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const INT* advances) noexcept {
    // The count has to fit the int that textOut takes: 0x80000000 would become negative.
    if (count > 0x7FFFFFFF || (text == nullptr && count > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int n = int(count);
    // A null rectangle is recorded as zeros, and the flag 0 in the call tells it from a real empty
    // one.
    const RECT r = rect != nullptr ? *rect : RECT{0, 0, 0, 0};
    const Call call(
        GdiCall::ExtTextOutA,
        {x, y, int32_t(options), rect != nullptr ? 1 : 0, r.left, r.top, r.right, r.bottom, n},
        bytesOf(text, count), bytesOf(advances, advances != nullptr ? count : 0));
    return onDrawing(hdc, call,
                     [&](Dc& dc) { return textOut(dc, x, y, options, rect, text, n, advances); });
}

}  // namespace win
