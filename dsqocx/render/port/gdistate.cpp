// The device half of the GDI port's drawing state: the font, brushes and
// pens of the page's resources, stock and colour brushes and pens, the mode
// codes, the colours, and the line of slot 25.
#include <afx/dc.h>
#include <win/escape.h>
#include <win/gdi.h>

#include "core/objects/graphicstate/fills.h"
#include "core/objects/graphicstate/pens.h"
#include "render/port/gdiport.h"
#include "render/raster/colortable.h"

namespace dsq {

namespace {

// Turns the fill, line, font and mode settings of the drawing state into GDI objects and modes of
// the device context. SelectFont, SelectFill and SelectLine work on demand behind the flags
// fontSelected, fillSelected and lineSelected. New brushes and pens pass through selectBrush and
// selectPen, which select the new object before deleting the old one. With a colour table, the
// brush and pen paths realise the palette before they use palette-relative colours.
constexpr win::COLORREF packed(RgbColor c) {
    return win::RGB(c.red, c.green, c.blue);
}

// Hatches of the fill kinds 16 to 21.
constexpr int32_t kFirstHatch = 16;
// The kinds follow the order of the GDI hatch constants, so subtracting kFirstHatch gives the
// hatch index: kind 18 becomes 2.
constexpr int32_t kLastHatch = 21;

// The remainder keeps the sign of v, so 19 gives 3 and -3 gives -3. The 64-bit argument lets the
// caller add two 32-bit values without overflow.
int32_t remainder8(int64_t v) {
    return static_cast<int32_t>(v % 8);
}

}  // namespace

// PALETTERGB makes GDI match the colour against the selected logical palette. Without a colour
// table, or when relative is false, the plain RGB value is used.
win::COLORREF GdiDrawPortC::DeviceColour(RgbColor colour, bool relative) const {
    if (relative && colourTable != nullptr)
        return win::PALETTERGB(colour.red, colour.green, colour.blue);
    return packed(colour);
}

// Runs once until paletteRealised is cleared. When the table yields no palette the flag stays 0,
// so the next call tries again.
void GdiDrawPortC::RealisePalette() {
    if (colourTable == nullptr || paletteRealised) return;
    afx::Palette* palette = colourTable->GetPalette();
    if (palette == nullptr) return;
    dc->SelectPalette(palette, paletteInBackground);
    dc->RealizePalette();
    paletteRealised = 1;
}

// Ties the 8 by 8 pattern to the page origin, so it keeps its phase when the page moves. It must
// run before the brush is selected, because GDI applies a new origin to the next brush selected.
// An origin of 21 with an offset of -2 gives 3.
void GdiDrawPortC::alignBrush(win::HBRUSH made) {
    if (!alignBrushOrigin || kind == DrawPortKind::Metafile) return;
    win::UnrealizeObject(made);
    dc->SetBrushOrg(remainder8(int64_t{placement.originX} + brushOriginOffsetX),
                    remainder8(int64_t{placement.originY} + brushOriginOffsetY));
}

void GdiDrawPortC::selectBrush(win::HBRUSH made) {
    stockBrush = 0;
    if (made) ++brushesMade;
    if (made) {
        alignBrush(made);
        dc->SelectObject(win::HGDIOBJ(made));
    }
    // The old brush goes only after the new one has taken its place in the context. lightGreyBrush
    // is spared because it is used again.
    if (brush && brush != lightGreyBrush) win::DeleteObject(brush);
    brush = made;
    stockBrushObject = nullptr;
}

void GdiDrawPortC::selectPen(win::HPEN made) {
    if (made) ++pensMade;
    if (made) dc->SelectObject(win::HGDIOBJ(made));
    if (pen) win::DeleteObject(pen);
    pen = made;
    stockPenObject = nullptr;
    // Any newly made pen ends the cached outline pen; SelectFillOutlinePen sets both fields again
    // after its own call.
    fillOutlinePen = 0;
    fillOutlineColour = 0;
}

void GdiDrawPortC::SelectFont() {
    if (fontSelected || fontState == nullptr) return;
    const FontStateReaderI* reader = GetFontStateReader();
    const win::HFONT made =
        reader != nullptr ? reader->RealizeFont(*fontState, *dc, placement) : win::HFONT();
    // The old font may still be selected when no new one was made.
    if (!made) dc->SelectStockObject(win::DEVICE_DEFAULT_FONT);
    if (made) ++fontsMade;
    if (font) win::DeleteObject(font);
    font = made;
    // Set even when no font could be made, so a failure is not retried on every text call.
    fontSelected = 1;
    // The cached widths belong to the old font; EnsureCharWidths measures them again.
    charWidthsValid = 0;
}

void GdiDrawPortC::SelectFill() {
    if (fillSelected) return;
    fillSelected = 1;
    if (fillState == nullptr) return;
    const FillResourceC& fill = *fillState;
    // Hollow is the fallback: an unlisted style, or a pattern whose bitmap could not be made,
    // fills nothing.
    win::LOGBRUSH lb{win::BS_HOLLOW, 0, 0};
    const int32_t style = fill.style;
    if (colourTable != nullptr && style != kFillExact) RealisePalette();
    if (style == kFillSolid) {
        lb = {win::BS_SOLID, DeviceColour(fill.colour, true), 0};
    } else if (style == kFillExact) {
        lb = {win::BS_SOLID, packed(fill.colour), 0};
    } else if (style == kFillPattern) {
        // Rows of a monochrome bitmap are padded to 16 bits, so pattern row 3 goes to byte 6 and
        // byte 7 stays zero.
        uint8_t rows[16] = {};
        for (int i = 0; i < 8; ++i) rows[2 * i] = fill.pattern[static_cast<size_t>(i)];
        if (!patternBitmap) {
            patternBitmap = win::CreateBitmap(8, 8, 1, 1, rows);
        } else {
            // The one bitmap is reused and its bits replaced for each new pattern.
            win::SetBitmapBits(patternBitmap, sizeof rows, rows);
        }
        if (patternBitmap) lb = {win::BS_PATTERN, 0, patternBitmap.value};
    } else if (style >= kFirstHatch && style <= kLastHatch) {
        lb = {win::BS_HATCHED, DeviceColour(fill.colour, true),
              static_cast<win::UINT_PTR>(style - kFirstHatch)};
    }
    selectBrush(win::CreateBrushIndirect(&lb));
}

void GdiDrawPortC::SelectLine() {
    if (lineSelected) return;
    lineSelected = 1;
    if (lineState == nullptr) return;
    const PenResourceC& line = *lineState;
    win::UINT style = win::PS_SOLID;
    switch (line.style) {
        case kPenSolid:
        case kPenTwoWidths:
        case kPenTwoWidthsAlt:
            break;
        case kPenNone:
            style = win::PS_NULL;
            break;
        case kPenDash:
            style = win::PS_DASH;
            break;
        case kPenDot:
            style = win::PS_DOT;
            break;
        case kPenDashDot:
            style = win::PS_DASHDOT;
            break;
        case kPenDashDotDot:
            style = win::PS_DASHDOTDOT;
            break;
        default:
            // No pen style is defined for other words: nothing is drawn.
            style = win::PS_NULL;
            break;
    }
    // Page width over scale gives pixels: 3.0 at a scale of 1.5 gives 2. A result of 0 still
    // draws, as GDI's one-pixel pen.
    int32_t width = FixedRound(FixedDiv(line.width, placement.scaleX));
    // A two-width line is drawn as one line of the mean width: 3 and 6 pixels give 4. The sum is
    // taken in 64 bits.
    if (line.style == kPenTwoWidths || line.style == kPenTwoWidthsAlt)
        width = static_cast<int32_t>(
            (int64_t{width} + FixedRound(FixedDiv(line.secondWidth, placement.scaleY))) / 2);
    if (colourTable != nullptr) RealisePalette();
    const win::LOGPEN lp{style, {width, 0}, DeviceColour(line.colour, true)};
    selectPen(win::CreatePenIndirect(&lp));
}

void GdiDrawPortC::SelectColourBrush(const RgbColor* colour, bool approximate) {
    win::COLORREF c = packed(*colour);
    if (approximate && kind != DrawPortKind::Printer) {
        if (colourTable != nullptr) {
            RealisePalette();
            c = DeviceColour(*colour, true);
        } else {
            // Without a palette the nearest device colour is taken, so the solid brush is not
            // dithered. The attribute context answers queries where there is one.
            c = win::GetNearestColor(dc->m_hAttribDC ? dc->m_hAttribDC : dc->m_hDC, c);
        }
    }
    selectBrush(win::CreateSolidBrush(c));
}

void GdiDrawPortC::SelectStockBrush(int32_t stockKind) {
    const int index = stockKind == kStockBlack   ? win::BLACK_BRUSH
                      : stockKind == kStockWhite ? win::WHITE_BRUSH
                                                 : win::NULL_BRUSH;
    const win::HGDIOBJ stock = win::GetStockObject(index);
    dc->SelectObject(stock);
    if (brush && brush != lightGreyBrush) win::DeleteObject(brush);
    // Stock objects are not the port's to delete, so brush is cleared and the handle is kept apart
    // in stockBrushObject.
    brush = nullptr;
    stockBrush = 1;
    stockBrushObject = stock;
}

void GdiDrawPortC::SelectColourPen(const RgbColor* colour) {
    // Width 0 gives a pen of one pixel under any mapping.
    selectPen(win::CreatePen(static_cast<int>(win::PS_SOLID), 0, packed(*colour)));
}

void GdiDrawPortC::SelectStockPen(int32_t stockKind) {
    const int index = stockKind == kStockBlack   ? win::BLACK_PEN
                      : stockKind == kStockWhite ? win::WHITE_PEN
                                                 : win::NULL_PEN;
    const win::HGDIOBJ stock = win::GetStockObject(index);
    dc->SelectObject(stock);
    if (pen) win::DeleteObject(pen);
    pen = nullptr;
    stockPenObject = stock;
    fillOutlinePen = 0;
    fillOutlineColour = 0;
}

void GdiDrawPortC::SetFillMode(int32_t code) {
    if (code == kUnknownCode) return;
    // 456 selects winding; every other known code selects alternate.
    dc->SetPolyFillMode(code == 456 ? win::WINDING : win::ALTERNATE);
}

void GdiDrawPortC::SetRasterOp(int32_t code) {
    // Codes 11 to 26 map to the GDI raster operations 1 to 16, so 23 becomes 13, R2_COPYPEN. Other
    // codes leave the mode as it is.
    if (code >= 11 && code <= 26) dc->SetROP2(code - 10);
}

// Sends a 4-byte line setting to a printer, after asking whether the driver supports the escape.
// On other ports, or without support, nothing happens.
void GdiDrawPortC::sendLineEscape(int escape, int32_t value) {
    if (kind != DrawPortKind::Printer) return;
    const int32_t asked = escape;
    if (dc->Escape(win::QUERYESCSUPPORT, 4, reinterpret_cast<const char*>(&asked), nullptr) <= 0)
        return;
    int32_t old = 0;
    win::ExtEscape(dc->m_hDC, escape, 4, reinterpret_cast<const char*>(&value), 4,
                   reinterpret_cast<char*>(&old));
}

void GdiDrawPortC::SetMiterLimit(Fixed limit) {
    if (limit == kUnknownCode) return;
    sendLineEscape(win::SETMITERLIMIT,
                   limit < 0 ? -1 : FixedRound(FixedDiv(limit, placement.scaleX)));
}

void GdiDrawPortC::SetLineJoin(int32_t code) {
    if (code == kUnknownCode) return;
    // Codes 32 to 34 become 0 to 2; any other known code is sent as -1.
    sendLineEscape(win::SETLINEJOIN, code >= 32 && code <= 34 ? code - 32 : -1);
}

void GdiDrawPortC::SetLineCap(int32_t code) {
    if (code == kUnknownCode) return;
    sendLineEscape(win::SETLINECAP, code >= 64 && code <= 66 ? code - 64 : -1);
}

void GdiDrawPortC::SetTextColour(RgbColor colour) {
    dc->SetTextColor(DeviceColour(colour, true));
}

void GdiDrawPortC::SetBackgroundColour(RgbColor colour) {
    dc->SetBkColor(DeviceColour(colour, true));
}

void GdiDrawPortC::DrawLine(const Point& from, const Point& to) {
    if (!lineSelected) SelectLine();
    Prologue();
    const Point a = PageToDevicePoint(from);
    const Point b = PageToDevicePoint(to);
    dc->MoveTo(a.x, a.y);
    dc->LineTo(b.x, b.y);
}

// True only on a screen port without a visible line, for a fill of one even colour: solid, exact,
// or a pattern whose eight rows are all zero.
bool GdiDrawPortC::FillNeedsOutline() const {
    if (kind != DrawPortKind::Screen) return false;
    if (lineState != nullptr && lineState->style != kPenNone) return false;
    if (fillState == nullptr) return false;
    const FillResourceC& fill = *fillState;
    if (fill.style == kFillSolid || fill.style == kFillExact) return true;
    if (fill.style != kFillPattern) return false;
    for (uint8_t row : fill.pattern)
        if (row != 0) return false;
    return true;
}

void GdiDrawPortC::SelectFillOutlinePen() {
    if (fillState == nullptr) return;
    const win::COLORREF colour = packed(fillState->colour);
    // The cache is keyed by the plain RGB value, not the palette-relative one the pen is made
    // with.
    if (fillOutlinePen && fillOutlineColour == colour) return;
    if (colourTable != nullptr) RealisePalette();
    selectPen(
        win::CreatePen(static_cast<int>(win::PS_SOLID), 0, DeviceColour(fillState->colour, true)));
    // The context now holds the outline pen, so the next line must go through SelectLine again.
    lineSelected = 0;
    fillOutlinePen = 1;
    fillOutlineColour = colour;
}

}  // namespace dsq
