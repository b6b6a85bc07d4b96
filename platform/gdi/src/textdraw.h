// Drawing text on a DC: a line of glyphs laid out at whole-pixel advances
// along the baseline, drawn with the DC's text alignment, background mode
// and colours, the font's escapement, underline and strike-out, through
// QRawFont glyph runs over the font's file (or the FreeType outlines, for a
// synthesised bold and where no Qt GUI application runs). Antialiased on
// surfaces of 8 bits and more. Used under the GDI lock.
#pragma once

#include <QPointF>
#include <QRect>
#include <QTransform>
#include <vector>

#include "fontreal.h"
#include "gdi_internal.h"

namespace win::gdi {

struct TextLayout {
    struct Item {
        FT_UInt glyph;
        int x;  // device pixels from the origin along the baseline
    };
    std::vector<Item> glyphs;
    int width = 0;  // the advance of the whole line
    // A stretch to underline as a prefix mark, [markFrom, markTo).
    int markFrom = 0, markTo = 0;
};

// The glyphs of `count` bytes at the font's advances, or, with dx, at the
// advances dx gives per byte in logical units (device pixels = logical x
// scaleX; a two-byte character takes the sum of its two).
void layoutText(RealFont& font, const char* text, int count, const INT* dx, double scaleX,
                TextLayout& out);

// The layout of a text whose tab characters advance to the next tab stop
// (not drawn): stops at |stops[k]| (logical units from the tab origin) when
// there are two or more, every |stops[0]| with one, and else (and beyond
// the last) every eight average character widths; `start` is the text's
// offset from the tab origin in device pixels.
void tabbedLayout(RealFont& font, const char* text, int count, double start, const INT* stops,
                  int stopCount, double scaleX, TextLayout& out);

// Draws a layout whose reference point is `origin` (device pixels), placed
// by `align` (TA_LEFT, TA_CENTER, TA_RIGHT with TA_TOP, TA_BASELINE,
// TA_BOTTOM); ETO_OPAQUE fills `rect` (device pixels) with the background
// colour, ETO_CLIPPED keeps the text inside it. The DC must be drawable.
// Answers the device offset along the baseline from the origin to the end
// of the text (what TA_UPDATECP moves by).
// The frame of a layout's baseline for drawLayout: x along the text, y
// towards the descent, from the reference point placed by `align`; *along
// the unit vector of the baseline.
QTransform baselineFrame(const RealFont& font, QPointF origin, UINT align,
                         const TextLayout& layout, QPointF* along);

QPointF drawLayout(Dc& dc, RealFont& font, QPointF origin, UINT align, UINT options,
                   const QRect* rect, const TextLayout& layout);

}  // namespace win::gdi
