// Fills of boxes: FillRect, InvertRect, DrawFocusRect, PatBlt and SetPixel.
#include <win/error.h>

#include "mapping.h"
#include "paint.h"
#include "rop3.h"

namespace win {

using namespace gdi;

namespace {

// Each entry point checks its arguments, packs them into a Call and passes a drawing lambda to
// onDrawing, or to onDc in SetPixel. Box fills go through paintBox, which maps the logical corners
// to device pixels and lets a Painter limited to the DC's visible area combine a tile with the
// surface. The operation is one of the function bytes below, or for PatBlt the byte taken from its
// rop argument. DrawFocusRect maps its box itself, because its frame is one device pixel thick
// whatever the mapping.
constexpr uint8_t kPatCopy = 0xF0;
// In a ternary raster operation the pattern is 0xF0 and the destination 0xAA, so 0x55 is ~0xAA,
// and 0x5A below is 0xF0 ^ 0xAA.
constexpr uint8_t kDstInvert = 0x55;
constexpr uint8_t kPatInvert = 0x5A;

bool badRect(const RECT* rect) {
    if (rect != nullptr) return false;
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
}

// Carries at most one extra argument: elements of more after the first are ignored.
Call rectCall(GdiCall id, const RECT& r, std::initializer_list<int32_t> more = {}) {
    if (more.size() == 0) return Call(id, {r.left, r.top, r.right, r.bottom});
    return Call(id, {r.left, r.top, r.right, r.bottom, *more.begin()});
}

// Paints a logical box with a tile by a raster operation.
void paintBox(Dc& dc, const RECT& r, const PatternTile& tile, uint8_t f) {
    const RECT d = deviceRect(dc, r.left, r.top, r.right, r.bottom);
    const Visible visible(dc);
    Painter painter(*dc.surface, visible);
    PatternRows ink(tile);
    painter.rect(d.left, d.top, d.right, d.bottom, ink, f);
}

// Pixels hold red in bits 16 to 23 and blue in the lowest byte, the reverse of a COLORREF:
// 0x112233 becomes 0x332211. The top byte is dropped.
COLORREF colourOf(uint32_t px) {
    return RGB(BYTE(px >> 16), BYTE(px >> 8), BYTE(px));
}

}  // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH hbrush) noexcept {
    // Has to come first, since rectCall below already dereferences rect.
    if (badRect(rect)) return 0;
    const Call call = rectCall(GdiCall::FillRect, *rect, {int32_t(hbrush.value)});
    return onDrawing(hdc, call, [&](Dc& dc) {
        const Brush* brush = brushes().find(hbrush);
        if (brush == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        paintBox(dc, *rect, brushTile(dc, brush), kPatCopy);
        return true;
    });
}

BOOL InvertRect(HDC hdc, const RECT* rect) noexcept {
    if (badRect(rect)) return FALSE;
    return onDrawing(hdc, rectCall(GdiCall::InvertRect, *rect), [&](Dc& dc) {
        // Inverting the destination ignores the pattern, so the black tile only fills the
        // parameter.
        paintBox(dc, *rect, solidTile(kBlack), kDstInvert);
        return true;
    });
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) noexcept {
    if (badRect(rect)) return FALSE;
    return onDrawing(hdc, rectCall(GdiCall::DrawFocusRect, *rect), [&](Dc& dc) {
        const RECT d = deviceRect(dc, rect->left, rect->top, rect->right, rect->bottom);
        // An empty or reversed box draws nothing and still counts as success.
        if (d.right <= d.left || d.bottom <= d.top) return true;
        const uint32_t back = devicePixel(dc, dc.bkColour), text = devicePixel(dc, dc.textColour);
        PatternTile tile;
        tile.width = tile.height = 2;
        // A checkerboard of the two DC colours. It is XORed in, so drawing the same frame a second
        // time restores the pixels.
        tile.pixels = {back, text, text, back};
        const Visible visible(dc);
        Painter painter(*dc.surface, visible);
        PatternRows ink(tile);
        // The frame, each pixel once.
        painter.rect(d.left, d.top, d.right, d.top + 1, ink, kPatInvert);
        // A box one pixel high is all top edge; XORing that row again here would erase it. The
        // sides likewise leave out the corner rows: a 5 by 4 box gets 5 + 5 + 2 + 2 = 14 pixels,
        // none of them twice.
        if (d.bottom - d.top > 1)
            painter.rect(d.left, d.bottom - 1, d.right, d.bottom, ink, kPatInvert);
        if (d.bottom - d.top > 2) {
            painter.rect(d.left, d.top + 1, d.left + 1, d.bottom - 1, ink, kPatInvert);
            if (d.right - d.left > 1)
                painter.rect(d.right - 1, d.top + 1, d.right, d.bottom - 1, ink, kPatInvert);
        }
        return true;
    });
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) noexcept {
    const uint8_t f = ropFunction(rop);
    // Only pattern and destination are available here, so an operation that reads a source is
    // refused before the DC is touched.
    if (ropUsesSource(f)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return onDrawing(hdc, Call(GdiCall::PatBlt, {x, y, w, h, int32_t(rop)}), [&](Dc& dc) {
        const PatternTile tile = ropUsesPattern(f) ? brushTile(dc) : solidTile(kBlack);
        // The far edges are added in 64 bits and clamped, since x + w can overflow an int:
        // 2147483000 + 1000 becomes 2147483647.
        const RECT r{x, y, LONG(std::clamp<int64_t>(int64_t(x) + w, INT32_MIN, INT32_MAX)),
                     LONG(std::clamp<int64_t>(int64_t(y) + h, INT32_MIN, INT32_MAX))};
        paintBox(dc, r, tile, f);
        return true;
    });
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour) noexcept {
    return onDc(hdc, CLR_INVALID, Call(GdiCall::SetPixel, {x, y, int32_t(colour)}), true, colour,
                [&](Dc& dc) -> COLORREF {
                    const POINT p = toDevice(dc.mapping, x, y);
                    // Must precede the write below, which goes straight to the surface row without
                    // a Painter to clip it.
                    if (!Visible(dc).contains(p.x, p.y)) return CLR_INVALID;
                    const uint32_t px = devicePixel(dc, colour);
                    dc.surface->row(p.y)[p.x] = px;
                    // Answers with the colour as stored after conversion to a device pixel, which
                    // need not equal the one passed in.
                    return colourOf(px);
                });
}

}  // namespace win
