// Lines, shapes and fills on a DC, with the selected pen and brush, the mix
// mode (SetROP2), the background mode and colour, and the clip.
//
// Coordinates are logical; the mapping turns them into device pixels, and a
// box's corners are sorted there. Box rules, in device pixels: a box
// (left, top, right, bottom) covers the columns left .. right - 1 and the
// rows top .. bottom - 1. A one-pixel pen outlines a shape on the outermost
// pixels of its box and the brush fills the pixels inside that outline; with
// the null pen the filled area is one pixel smaller on the right and at the
// bottom (the shape of the box right - 1, bottom - 1, outline included). A
// wider pen is centred where the one-pixel outline runs, PS_INSIDEFRAME
// keeps it inside the box. Every pixel of a shape is painted once. Lines
// exclude their end point. A polygon's interior is the pixels whose centre
// lies inside it; a centre on an edge counts when the edge is a left or top
// one. Arcs, pies and chords run counter-clockwise (on the device) from the
// radial through the start point to the radial through the end point (equal
// radials: the whole ellipse).
//
// Every call answers FALSE for a bad DC, a DC that cannot draw now (an
// information context, a printer between pages) or bad arguments.
#ifndef WIN_DRAW_H
#define WIN_DRAW_H

#include <win/types.h>

namespace win {

// A line from the current position to (x, y), which becomes the current
// position; (x, y) itself is not drawn.
BOOL LineTo(HDC dc, int x, int y) noexcept;
// Lines through count points (at least 2); the current position is neither
// used nor changed.
BOOL Polyline(HDC dc, const POINT* points, int count) noexcept;
// A closed polygon of count points (at least 2), filled by the polygon fill
// mode and outlined by the pen.
BOOL Polygon(HDC dc, const POINT* points, int count) noexcept;
// Several closed polygons (counts[i] points each, at least 2) filled as one
// by the fill mode, each outlined.
BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons) noexcept;

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) noexcept;
// A rectangle whose corners are quarters of an ellipse of width x height.
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) noexcept;
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) noexcept;
// Part of the outline of the ellipse in the box (pen only).
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
         int yEnd) noexcept;
// The arc closed by the two radials to the centre, filled.
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
         int yEnd) noexcept;
// The arc closed by the line between its ends, filled.
BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
           int yEnd) noexcept;

// Fills a box with a brush (not the selected one, which stays), as PATCOPY
// whatever the mix mode. Answers non-zero, 0 on failure.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) noexcept;
// Inverts every pixel of a box (DSTINVERT).
BOOL InvertRect(HDC dc, const RECT* rect) noexcept;
// Inverts every other pixel of a box's one-pixel frame (a dotted focus
// frame): the pixels where the device column and row add up to an even
// number, XORed with the background colour, the others with the text
// colour. Drawing it twice restores the pixels.
BOOL DrawFocusRect(HDC dc, const RECT* rect) noexcept;

// Combines the selected brush with a rectangle (x, y, width, height,
// negative extents mirror) by a ternary raster operation that uses no
// source (<win/bitblt.h>). FALSE for an operation that needs a source.
BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop) noexcept;

// Sets one pixel to the device's nearest colour and answers that colour;
// CLR_INVALID (0xFFFFFFFF) when the pixel lies outside the clip or on
// failure.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) noexcept;

}  // namespace win

#endif
