// The GDI port's rectangles, colour fills and curved shapes: selection, the
// clip prologue, the pattern and hatch brackets, then one GDI call.
#include <afx/dc.h>
#include <win/gdi.h>

#include <algorithm>

#include "core/objects/graphicstate/fills.h"
#include "core/objects/graphicstate/pens.h"
#include "render/port/gdiport.h"

namespace dsq {

namespace {

constexpr int32_t kFirstHatch = 16;
constexpr int32_t kLastHatch = 21;
constexpr win::DWORD kPatCopy = 0xF00021;
constexpr win::DWORD kBlackness = 0x42;
constexpr win::DWORD kWhiteness = 0xFF0062;
constexpr RgbColor kLightGrey{192, 192, 192};

bool sameColour(RgbColor a, RgbColor b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

// GDI paints a monochrome pattern brush in the DC's text colour, so a pattern fill borrows that
// colour for the call. The answer is the text colour to put back, and the two flags tell
// closeBrackets what was changed. A null fill state changes nothing.
RgbColor GdiDrawPortC::openBrackets(bool& pattern, bool& hatch) {
    pattern = hatch = false;
    RgbColor kept = textColour;
    if (fillState == nullptr) return kept;
    const FillResourceC& fill = *fillState;
    if (fill.style == kFillPattern && !sameColour(fill.colour, textColour)) {
        kept = UpdateTextColor(fill.colour);
        pattern = true;
    }
    if (fill.style >= kFirstHatch && fill.style <= kLastHatch) {
        // In opaque mode the gaps between hatch lines are painted in the background colour; in
        // transparent mode they would show what lies beneath.
        dc->SetBkMode(win::OPAQUE);
        hatch = true;
    }
    return kept;
}

// Transparent is the mode SetupDevice establishes, so it is restored without asking the DC. The
// flags and the colour must come from the matching openBrackets call.
void GdiDrawPortC::closeBrackets(bool pattern, bool hatch, RgbColor kept) {
    if (hatch) dc->SetBkMode(win::TRANSPARENT);
    if (pattern) UpdateTextColor(kept);
}

void GdiDrawPortC::DrawRect(const Box& rect) {
    drawShape([&] {
        Extent e = PageToDeviceRect(rect);
        // With a null pen GDI draws a rectangle one pixel smaller on the right and bottom. Edges
        // 10 to 20 are passed as 10 to 21 to make up for it.
        if (lineState != nullptr && lineState->style == kPenNone) {
            e.right = WrapAdd(e.right, 1);
            e.bottom = WrapAdd(e.bottom, 1);
        }
        // GDI leaves out the right and bottom edge, so an extent of 2 is the least that still
        // shows with a pen: a rectangle from 10 to 10 becomes 10 to 12.
        e.right = std::max(e.right, WrapAdd(e.left, 2));
        e.bottom = std::max(e.bottom, WrapAdd(e.top, 2));
        dc->Rectangle(e.left, e.top, e.right, e.bottom);
    });
}

// The rectangle is in device pixels already and is passed on as given, without the widening and
// minimum size of DrawRect.
void GdiDrawPortC::DrawDeviceRect(const Extent& rect) {
    if (!lineSelected) SelectLine();
    if (!fillSelected) SelectFill();
    Prologue();
    dc->Rectangle(rect.left, rect.top, rect.right, rect.bottom);
}

// PatBlt paints with the brush and has no outline, so just the fill is selected.
void GdiDrawPortC::FillDeviceArea(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!fillSelected) SelectFill();
    Prologue();
    bool pattern, hatch;
    const RgbColor kept = openBrackets(pattern, hatch);
    dc->PatBlt(x, y, width, height, kPatCopy);
    closeBrackets(pattern, hatch, kept);
}

// An arc is an open curve without an interior, so it needs neither the fill nor the brackets of
// drawShape.
void GdiDrawPortC::DrawArc(const Box& box, const Point& start, const Point& end) {
    if (!lineSelected) SelectLine();
    Prologue();
    radialShape(&afx::Dc::Arc, box, start, end);
}

// The outlined and filled shapes: both selections, the prologue, then the
// GDI call inside the brackets.
template <typename Call>
void GdiDrawPortC::drawShape(Call call) {
    if (!lineSelected) SelectLine();
    if (!fillSelected) SelectFill();
    Prologue();
    bool pattern, hatch;
    const RgbColor kept = openBrackets(pattern, hatch);
    call();
    closeBrackets(pattern, hatch, kept);
}

void GdiDrawPortC::DrawRoundRect(const Box& rect, const Point& corner) {
    drawShape([&] {
        const Extent e = PageToDeviceRect(rect);
        // The corner ellipse is a size, not a position, so it is divided by the scale without the
        // page origin: 9 at a scale of 0.75 gives 12 pixels.
        const int32_t w = FixedRound(FixedDiv(corner.x, placement.scaleX));
        const int32_t h = FixedRound(FixedDiv(corner.y, placement.scaleY));
        dc->RoundRect(e.left, e.top, e.right, e.bottom, w, h);
    });
}

void GdiDrawPortC::DrawEllipse(const Box& rect) {
    drawShape([&] {
        const Extent e = PageToDeviceRect(rect);
        dc->Ellipse(e.left, e.top, e.right, e.bottom);
    });
}

void GdiDrawPortC::DrawPie(const Box& box, const Point& start, const Point& end) {
    drawShape([&] { radialShape(&afx::Dc::Pie, box, start, end); });
}

void GdiDrawPortC::DrawChord(const Box& box, const Point& start, const Point& end) {
    drawShape([&] { radialShape(&afx::Dc::Chord, box, start, end); });
}

// The two points just set the directions of the radials from the centre of the box, so they need
// not lie on the curve. The member pointer lets Arc, Pie and Chord share the conversion.
void GdiDrawPortC::radialShape(win::BOOL (afx::Dc::*call)(int, int, int, int, int, int, int, int),
                               const Box& box, const Point& start, const Point& end) {
    const Extent e = PageToDeviceRect(box);
    const Point s = PageToDevicePoint(start);
    const Point t = PageToDevicePoint(end);
    (dc->*call)(e.left, e.top, e.right, e.bottom, s.x, s.y, t.x, t.y);
}

// Takes one of three routes: black and white need no brush and leave the fill state alone, light
// grey by size uses a cached brush, and other colours select a brush and then put the earlier fill
// back.
void GdiDrawPortC::fillWithColour(const Box& rect, RgbColor colour, bool exact, bool bySize) {
    Prologue();
    const bool black = sameColour(colour, {0, 0, 0});
    if (black || sameColour(colour, {255, 255, 255})) {
        int32_t x, y, w, h;
        if (bySize) {
            const Point o = PageToDevicePoint({rect.x, rect.y});
            x = o.x;
            y = o.y;
            // Rounds the size apart from the position, so equal areas get equal pixel sizes
            // wherever they start: 10 at a scale of 0.75 is 13.33 and becomes 13. Thin areas still
            // get one pixel.
            w = std::max(FixedRound(FixedDiv(rect.width, placement.scaleX)), 1);
            h = std::max(FixedRound(FixedDiv(rect.height, placement.scaleY)), 1);
        } else {
            const Extent e = PageToDeviceRect(rect);
            x = e.left;
            y = e.top;
            // Subtracts in 64 bits so that edges far apart cannot overflow before the clamp. Equal
            // or reversed edges give 1.
            w = static_cast<int32_t>(std::max<int64_t>(int64_t{e.right} - e.left, 1));
            h = static_cast<int32_t>(std::max<int64_t>(int64_t{e.bottom} - e.top, 1));
        }
        dc->PatBlt(x, y, w, h, black ? kBlackness : kWhiteness);
        return;
    }
    if (bySize && sameColour(colour, kLightGrey)) {
        // Made once and kept for the life of the port, so repeated grey areas do not create a
        // brush each time. The three components are equal, so their byte order does not matter.
        if (!lightGreyBrush) lightGreyBrush = win::CreateSolidBrush(0x00C0C0C0);
        if (brush != lightGreyBrush && lightGreyBrush) {
            stockBrush = 0;
            // The grey brush is selected before the old one is deleted, because GDI refuses to
            // delete a selected brush. The outer test keeps the grey brush from deleting itself
            // when it is already current.
            dc->SelectObject(win::HGDIOBJ(lightGreyBrush));
            if (brush) win::DeleteObject(brush);
            brush = lightGreyBrush;
            stockBrushObject = nullptr;
        }
        // Set during the fill so that the grey brush counts as the valid selection. Afterwards the
        // flag is cleared if a fill state exists, and the next shape selects that fill again.
        fillSelected = 1;
        FillPageRectBySize(rect);
        fillSelected = fillState != nullptr ? 0 : 1;
        return;
    }
    // The fill is replaced by the bare colour for this one rectangle. A remembered fill is set
    // again at the end; if there was none, the colour stays as the current fill.
    FillResourceC* const remembered = fillState;
    const bool approximate = !exact;
    SelectColourBrush(&colour, approximate);
    fillColour = colour;
    brushApproximation = approximate ? 1 : 0;
    brushKind = kColourKind;
    fillState = nullptr;
    fillSelected = 1;
    if (bySize) {
        FillPageRectBySize(rect);
    } else {
        FillPageRect(rect);
    }
    if (remembered != nullptr) SetFillState(remembered, false);
}

void GdiDrawPortC::FillRectWithColour(const Box& rect, RgbColor colour, bool exact) {
    fillWithColour(rect, colour, exact, false);
}

void GdiDrawPortC::FillAreaWithColour(const Box& rect, RgbColor colour, bool exact) {
    fillWithColour(rect, colour, exact, true);
}

}  // namespace dsq
