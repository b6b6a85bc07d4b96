// Creating and deleting DCs, what their devices report and their attributes.
#include <win/error.h>

#include <algorithm>
#include <utility>

#include "gdi_internal.h"
#include "mapping.h"

namespace win::gdi {

// Builds DCs, takes them apart, and reads or sets their device values and simple attributes. Both
// creating functions fill in a Dc and pass it to insertDc, which selects the stock objects, puts
// the DC into the handle table and takes holds on what it has selected. takeDc is the reverse: it
// removes the DC from the table and releases those holds, along with the holds of its saved
// states. The attribute setters swap a value inside setState and answer the old one.
HDC insertDc(std::unique_ptr<Dc> dc) {
    const Stock& s = stock();
    dc->brushHandle = s.brushes[WHITE_BRUSH];
    dc->brush = brushes().find(dc->brushHandle);
    // The pens array starts at WHITE_PEN, so a stock pen's place in it is its stock number less
    // WHITE_PEN.
    dc->penHandle = s.pens[BLACK_PEN - WHITE_PEN];
    dc->pen = pens().find(dc->penHandle);
    dc->fontHandle = s.systemFont;
    dc->font = fonts().find(dc->fontHandle);
    dc->paletteHandle = s.palette;
    dc->palette = palettes().find(dc->paletteHandle);
    if (dc->kind == DcKind::Memory) {
        dc->bitmapHandle = s.bitmap;
        dc->bitmap = bitmaps().find(s.bitmap);
        if (dc->bitmap == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        dc->surface = &dc->bitmap->surface;
    }
    // The plain pointer is taken before the move, as the table owns the DC afterwards.
    Dc* p = dc.get();
    HDC h = dcs().insert(std::move(dc));
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The holds are taken under the handle's value, so this has to wait for the insert. The
    // failing paths above return before any hold exists and have none to give back.
    holdState(*p, h.value);
    return h;
}

std::unique_ptr<Dc> takeDc(HDC hdc) {
    std::unique_ptr<Dc> dc = dcs().remove(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    releaseState(*dc);
    // Each saved state took holds of its own in SaveDC, so releasing the current state alone would
    // leave theirs behind.
    for (const DcState& state : dc->saved) releaseState(state);
    return dc;
}

namespace {

bool validDepth(int depth) {
    return depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

}  // namespace
}  // namespace win::gdi

namespace win {

using namespace gdi;

HDC CreateScreenDC(int width, int height, int bitsPixel, int planes) noexcept {
    // The depth is bits per pixel times planes, so 1 bit on 4 planes counts as 4 and passes, while
    // 3 bits on 1 plane is refused.
    if (width < 1 || width > 65535 || height < 1 || height > 65535 || bitsPixel < 1 || planes < 1 ||
        !validDepth(bitsPixel * planes)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return locked(HDC(), [&]() -> HDC {
        auto dc = std::make_unique<Dc>();
        dc->kind = DcKind::Display;
        dc->device.width = width;
        dc->device.height = height;
        dc->device.bitsPixel = bitsPixel;
        dc->device.planes = planes;
        dc->ownSurface = std::make_unique<Surface>();
        dc->ownSurface->monochrome = bitsPixel * planes == 1;
        if (!dc->ownSurface->allocate(width, height, kWhite)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // The DC owns this surface through ownSurface; dc->surface is only the pointer drawing
        // goes through.
        dc->surface = dc->ownSurface.get();
        return insertDc(std::move(dc));
    });
}

HDC CreateCompatibleDC(HDC hdc) noexcept {
    return locked(HDC(), [&]() -> HDC {
        auto dc = std::make_unique<Dc>();
        if (hdc) {
            Dc* ref = findDc(hdc);
            if (ref == nullptr) return nullptr;
            // Only the device description is taken from the reference DC. Its selected objects,
            // colours and modes are not, and a null hdc keeps the defaults of Dc.
            dc->device = ref->device;
        }
        return insertDc(std::move(dc));
    });
}

BOOL DeleteDC(HDC hdc) noexcept {
    // The DC that takeDc hands over is destroyed at the end of this expression, still inside
    // locked().
    return locked(FALSE, [&]() -> BOOL { return takeDc(hdc) ? TRUE : FALSE; });
}

int GetDeviceCaps(HDC hdc, int index) noexcept {
    return withDc(hdc, 0, [&](Dc& dc) -> int {
        const Device& d = dc.device;
        switch (index) {
            case TECHNOLOGY:
                return d.technology;
            case HORZSIZE:
                // Millimetres are pixels times 25.4 over the dots per inch, in whole numbers with
                // half the divisor added to round. For 1024 pixels at 96 dpi this is (260096 +
                // 480) / 960 = 271.
                return int((int64_t(d.width) * 254 + d.dpiX * 5) / (d.dpiX * 10));
            case VERTSIZE:
                return int((int64_t(d.height) * 254 + d.dpiY * 5) / (d.dpiY * 10));
            case HORZRES:
                return d.width;
            case VERTRES:
                return d.height;
            case BITSPIXEL:
                return d.bitsPixel;
            case PLANES:
                return d.planes;
            case NUMCOLORS:
                // A depth of 8 gives 256 colours; a deeper device answers -1.
                return d.depth() <= 8 ? 1 << d.depth() : -1;
            case RASTERCAPS:
                return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
                       RC_STRETCHDIB;
            case LOGPIXELSX:
                return d.dpiX;
            case LOGPIXELSY:
                return d.dpiY;
            default:  // SIZEPALETTE, NUMRESERVED, COLORRES: no system palette
                return 0;
        }
    });
}

int SetBkMode(HDC hdc, int mode) noexcept {
    // The mode is checked before setState, so a refused one never reaches the DC. Neither valid
    // mode is 0, which leaves 0 free to mean failure.
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return setState(hdc, 0, Call(GdiCall::SetBkMode, {mode}),
                    [&](Dc& dc) { return std::exchange(dc.bkMode, mode); });
}

int GetBkMode(HDC hdc) noexcept {
    return withDc(hdc, 0, [](Dc& dc) { return dc.bkMode; });
}

COLORREF SetBkColor(HDC hdc, COLORREF colour) noexcept {
    // Failure is CLR_INVALID and not 0 because 0 is black, a valid earlier colour.
    return setState(hdc, CLR_INVALID, Call(GdiCall::SetBkColor, {int32_t(colour)}),
                    [&](Dc& dc) { return std::exchange(dc.bkColour, colour); });
}

COLORREF GetBkColor(HDC hdc) noexcept {
    return withDc(hdc, CLR_INVALID, [](Dc& dc) { return dc.bkColour; });
}

COLORREF SetTextColor(HDC hdc, COLORREF colour) noexcept {
    return setState(hdc, CLR_INVALID, Call(GdiCall::SetTextColor, {int32_t(colour)}),
                    [&](Dc& dc) { return std::exchange(dc.textColour, colour); });
}

COLORREF GetTextColor(HDC hdc) noexcept {
    return withDc(hdc, CLR_INVALID, [](Dc& dc) { return dc.textColour; });
}

int SetStretchBltMode(HDC hdc, int mode) noexcept {
    if (mode < BLACKONWHITE || mode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return setState(hdc, 0, Call(GdiCall::SetStretchBltMode, {mode}),
                    [&](Dc& dc) { return std::exchange(dc.stretchMode, mode); });
}

int GetStretchBltMode(HDC hdc) noexcept {
    return withDc(hdc, 0, [](Dc& dc) { return dc.stretchMode; });
}

}  // namespace win
