// The text calls' shared steps: a layout drawn at a logical point with the
// DC's alignment and current position. Used under the GDI lock.
#pragma once

#include "fontdc.h"
#include "textdraw.h"

namespace win::gdi {

// The device rectangle of a logical one (corners mapped, then ordered).
QRect deviceRect(const Dc& dc, const RECT& rect);

// Draws a layout of the DC's font with its reference point at (x, y) — or
// at the current position with TA_UPDATECP, which then moves by the
// layout's advance — by the DC's text alignment. The DC must be drawable.
void drawAtPoint(Dc& dc, RealFont& font, int x, int y, UINT options, const RECT* rect,
                 const TextLayout& layout);

// The dispatch of a text call that answers a measure: under the lock, the
// DC found, a recording DC's recorder given the call; then f(dc, draw),
// where draw is false for a recording DC (only the answer is wanted) and
// true for a DC that can be drawn on now.
template <class R, class F>
R onTextCall(HDC hdc, R failure, const Call& call, F&& f) noexcept {
    return locked(failure, [&]() -> R {
        Dc* dc = findDc(hdc);
        if (dc == nullptr) return failure;
        if (dc->recorder) return dc->recorder->record(*dc, call) ? f(*dc, false) : failure;
        if (!drawable(*dc)) return failure;
        return f(*dc, true);
    });
}

}  // namespace win::gdi
