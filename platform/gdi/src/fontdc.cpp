// The realised font of a DC.
#include "fontdc.h"

#include <win/error.h>

namespace win::gdi {

// Gives a DC its realised font, kept in the Font and reused while the scale and the catalogue
// generation stay the same. fontScale takes the absolute ratio of the extents, with 1 for an axis
// where that is zero or undefined; dcFont realises at this scale and logicalMetrics divides by it.
// With a window extent of 1000 and a viewport extent of -500 the scale is 0.5, so 8 device pixels
// are 16 logical units.
FontScale fontScale(const Dc& dc) {
    const Mapping& m = dc.mapping;
    FontScale s;
    if (m.windowExt.cx != 0) s.x = std::abs(double(m.viewportExt.cx) / m.windowExt.cx);
    if (m.windowExt.cy != 0) s.y = std::abs(double(m.viewportExt.cy) / m.windowExt.cy);
    if (!(s.x > 0)) s.x = 1;
    if (!(s.y > 0)) s.y = 1;
    return s;
}

RealFont* dcFont(Dc& dc) {
    const Font* font = dc.font;
    if (font == nullptr) font = fonts().find(stock().systemFont);
    if (font == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const FontScale s = fontScale(dc);
    Font& f = const_cast<Font&>(*font);
    const uint64_t generation = FontCatalogue::generation();
    // Only one realisation is kept, so a font used by DCs of different scales is realised anew at
    // each switch.
    if (f.realized == nullptr || f.realizedX != s.x || f.realizedY != s.y ||
        f.realizedGeneration != generation) {
        f.realized = RealFont::realize(f.logFont, s.x, s.y);
        f.realizedX = s.x;
        f.realizedY = s.y;
        f.realizedGeneration = generation;
    }
    if (f.realized == nullptr) SetLastError(ERROR_NOT_SUPPORTED);
    // Still owned by the Font; a later realisation drops that reference, so callers shouldn't keep
    // the pointer.
    return f.realized.get();
}

TEXTMETRICA logicalMetrics(const Dc& dc, const RealFont& font) {
    const FontScale s = fontScale(dc);
    TEXTMETRICA tm = font.metrics();
    for (LONG* v :
         {&tm.tmHeight, &tm.tmAscent, &tm.tmDescent, &tm.tmInternalLeading, &tm.tmExternalLeading})
        *v = toLogicalLength(*v, s.y);
    for (LONG* v : {&tm.tmAveCharWidth, &tm.tmMaxCharWidth, &tm.tmOverhang})
        *v = toLogicalLength(*v, s.x);
    tm.tmDigitizedAspectX = dc.device.dpiX;
    tm.tmDigitizedAspectY = dc.device.dpiY;
    return tm;
}

}  // namespace win::gdi
