// Regions and the clip region of a DC. A region is a set of device pixels
// kept as rectangles; regions are named by handles of the one handle table
// and deleted with DeleteObject.
#ifndef WIN_REGION_H
#define WIN_REGION_H

#include <win/dc.h>
#include <win/types.h>

namespace win {

// A region of the box left .. right - 1, top .. bottom - 1 (corners in any
// order; an empty box gives an empty region). Null when handles or memory
// run out.
HRGN CreateRectRgn(int left, int top, int right, int bottom) noexcept;
HRGN CreateRectRgnIndirect(const RECT* rect) noexcept;

// The interior of a polygon (count points, at least 2; closed by itself)
// by a fill mode (ALTERNATE or WINDING): the pixels whose centre lies inside
// it, a centre on an edge counting when the edge is a left or top one. Null
// (ERROR_INVALID_PARAMETER) for a bad count or mode.
HRGN CreatePolygonRgn(const POINT* points, int count, int mode) noexcept;
// Several polygons (counts[i] points each, at least 2) as one interior.
HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int mode) noexcept;

// CombineRgn modes: dst := a AND b, a OR b, a XOR b, a minus b, or a copy
// of a (b not used).
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;

// Sets the existing region dst to the combination (dst may be a or b) and
// answers its kind (NULLREGION, SIMPLEREGION, COMPLEXREGION), RGN_ERROR for
// a bad handle or mode.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) noexcept;

// The smallest box around the region (all zeros for an empty one) and the
// region's kind; RGN_ERROR for a bad handle or a null rect.
int GetRgnBox(HRGN region, RECT* rect) noexcept;

// Makes a copy of the region (device pixels) the DC's clip region, or
// removes the clip region when region is null; answers the kind of the
// clip that results, RGN_ERROR for a bad DC or region.
int SelectClipRgn(HDC dc, HRGN region) noexcept;
// Narrows the clip to a logical box, or leaves out a logical box (without a
// clip region, the DC's whole surface is narrowed); answers the kind of the
// new clip, RGN_ERROR on failure.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) noexcept;
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) noexcept;

// Whether a logical point, or some pixel of a logical box, lies within the
// part of the surface drawing reaches (the clip).
BOOL PtVisible(HDC dc, int x, int y) noexcept;
BOOL RectVisible(HDC dc, const RECT* rect) noexcept;

// Fills a region (logical coordinates, mapped like boxes) with the selected
// brush and the mix mode, or inverts its pixels (DSTINVERT).
BOOL PaintRgn(HDC dc, HRGN region) noexcept;
BOOL InvertRgn(HDC dc, HRGN region) noexcept;

}  // namespace win

#endif
