// Device contexts: memory DCs, the display-like DC, what a device reports,
// the drawing attributes and the mapping from logical to device coordinates
// (printer DCs and information contexts: <win/print.h>).
// A DC draws into a 32-bit surface whatever depth its device reports.
#ifndef WIN_DC_H
#define WIN_DC_H

#include <win/types.h>

namespace win {

// GetDeviceCaps indices.
inline constexpr int TECHNOLOGY = 2;
inline constexpr int HORZSIZE = 4;  // millimetres
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;  // pixels
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMCOLORS = 24;
inline constexpr int RASTERCAPS = 38;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int SIZEPALETTE = 104;
inline constexpr int NUMRESERVED = 106;
inline constexpr int COLORRES = 108;

// TECHNOLOGY values.
inline constexpr int DT_RASDISPLAY = 1;
inline constexpr int DT_RASPRINTER = 2;

// RASTERCAPS bits.
inline constexpr int RC_BITBLT = 0x0001;
inline constexpr int RC_BITMAP64 = 0x0008;
inline constexpr int RC_DI_BITMAP = 0x0080;
inline constexpr int RC_PALETTE = 0x0100;
inline constexpr int RC_DIBTODEV = 0x0200;
inline constexpr int RC_STRETCHBLT = 0x0800;
inline constexpr int RC_STRETCHDIB = 0x2000;

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Stretch modes: how StretchDIBits and a scaled BitBlt merge the source
// pixels that fall on one device pixel.
inline constexpr int BLACKONWHITE = 1;  // AND of their colours
inline constexpr int WHITEONBLACK = 2;  // OR of their colours
inline constexpr int COLORONCOLOR = 3;  // the first of them
inline constexpr int HALFTONE = 4;      // their average
inline constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
inline constexpr int STRETCH_ORSCANS = WHITEONBLACK;
inline constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
inline constexpr int STRETCH_HALFTONE = HALFTONE;

// Mapping modes.
inline constexpr int MM_TEXT = 1;       // one unit a pixel, y down
inline constexpr int MM_LOMETRIC = 2;   // 0.1 mm, y up
inline constexpr int MM_HIMETRIC = 3;   // 0.01 mm
inline constexpr int MM_LOENGLISH = 4;  // 0.01 inch
inline constexpr int MM_HIENGLISH = 5;  // 0.001 inch
inline constexpr int MM_TWIPS = 6;      // 1/1440 inch
inline constexpr int MM_ISOTROPIC = 7;
inline constexpr int MM_ANISOTROPIC = 8;

// A DC like a display's, for tests and for drawing off screen: a surface of
// width x height pixels, white at first, whose device reports bitsPixel bits
// per pixel in `planes` planes (1, 4, 8, 16, 24 or 32 bits in all; 1 bit in
// all makes a monochrome device), 96 dots per inch and no system palette.
// Null for other depths or sizes outside 1..65535. Delete with DeleteDC.
HDC CreateScreenDC(int width, int height, int bitsPixel, int planes) noexcept;

// A memory DC for the device of dc (null: the display, 1024 x 768 pixels of
// 24 bits at 96 dots per inch, or as the display's palette mode makes it),
// holding a 1 x 1 monochrome bitmap until another is selected. Its device
// capabilities are those of that device. Delete with DeleteDC.
HDC CreateCompatibleDC(HDC dc) noexcept;

// Deletes a DC; the objects selected into it are released (not deleted).
BOOL DeleteDC(HDC dc) noexcept;

// What the DC's device reports for an index above; 0 for an unknown index or
// a bad DC. A printer reports DT_RASPRINTER, its whole sheet as HORZRES x
// VERTRES pixels at its LOGPIXELSX x LOGPIXELSY, and 1 bit (a black-and-white
// queue) or 24. Every device is true colour underneath: RASTERCAPS lacks
// RC_PALETTE and SIZEPALETTE and NUMRESERVED are 0, except for the display
// in the palette mode of SetDisplayPaletteMode (<win/palette.h>); NUMCOLORS
// is 2 to the depth up to 8 bits, else -1.
int GetDeviceCaps(HDC dc, int index) noexcept;

// What GetClipBox answers: the kind of the clip region.
inline constexpr int RGN_ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

// The smallest logical rectangle around the part of the device drawing can
// reach (the DC's surface, or a printer's whole page, also between pages and
// for an information context, within the clip region when one is selected)
// and the kind of that region; RGN_ERROR for a bad DC or a null rect.
int GetClipBox(HDC dc, RECT* rect) noexcept;

// Attributes. Each setter answers the old value, or the failure value (0 for
// modes, CLR_INVALID for colours) for a bad DC or value; the background mode
// and colour are kept for the drawing calls that use them.
int SetBkMode(HDC dc, int mode) noexcept;
int GetBkMode(HDC dc) noexcept;
COLORREF SetBkColor(HDC dc, COLORREF colour) noexcept;
COLORREF GetBkColor(HDC dc) noexcept;
COLORREF SetTextColor(HDC dc, COLORREF colour) noexcept;
COLORREF GetTextColor(HDC dc) noexcept;
int SetStretchBltMode(HDC dc, int mode) noexcept;
int GetStretchBltMode(HDC dc) noexcept;

// Mapping. A fixed mode (MM_TEXT to MM_TWIPS) sets the extents from the
// device's resolution; MM_ISOTROPIC starts from the MM_LOMETRIC extents and
// MM_ANISOTROPIC keeps the current ones. SetMapMode answers the old mode, or
// 0. The origin setters answer FALSE for a bad DC and store the old origin
// when `old` is given. Conversions round to the nearest unit, halves away
// from zero.
int SetMapMode(HDC dc, int mode) noexcept;
int GetMapMode(HDC dc) noexcept;
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old) noexcept;
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) noexcept;
BOOL GetWindowOrgEx(HDC dc, POINT* org) noexcept;
BOOL GetViewportOrgEx(HDC dc, POINT* org) noexcept;
BOOL DPtoLP(HDC dc, POINT* points, int count) noexcept;
BOOL LPtoDP(HDC dc, POINT* points, int count) noexcept;

// Saved states. SaveDC pushes a copy of the DC's state (the selected
// objects, colours, modes, clip region, mapping, brush origin, text
// alignment and current position) and answers its level, counted from 1;
// 0 on failure. RestoreDC brings back the state of a level and drops it and
// every later one: level n (above 0) or the n-th newest (below 0: -1 is the
// last saved). FALSE for a level that was not saved. The objects of a saved
// state stay held by the DC (DeleteObject refuses them) until it is dropped.
int SaveDC(HDC dc) noexcept;
BOOL RestoreDC(HDC dc, int level) noexcept;

// Mix modes of pens and brushes (SetROP2): the 16 functions of the pen's (or
// brush's) pixel P and the destination D, on every bit.
inline constexpr int R2_BLACK = 1;         // 0
inline constexpr int R2_NOTMERGEPEN = 2;   // ~(D | P)
inline constexpr int R2_MASKNOTPEN = 3;    // D & ~P
inline constexpr int R2_NOTCOPYPEN = 4;    // ~P
inline constexpr int R2_MASKPENNOT = 5;    // P & ~D
inline constexpr int R2_NOT = 6;           // ~D
inline constexpr int R2_XORPEN = 7;        // D ^ P
inline constexpr int R2_NOTMASKPEN = 8;    // ~(D & P)
inline constexpr int R2_MASKPEN = 9;       // D & P
inline constexpr int R2_NOTXORPEN = 10;    // ~(D ^ P)
inline constexpr int R2_NOP = 11;          // D
inline constexpr int R2_MERGENOTPEN = 12;  // D | ~P
inline constexpr int R2_COPYPEN = 13;      // P
inline constexpr int R2_MERGEPENNOT = 14;  // P | ~D
inline constexpr int R2_MERGEPEN = 15;     // D | P
inline constexpr int R2_WHITE = 16;        // 1
int SetROP2(HDC dc, int mode) noexcept;    // the old mode, 0 for a bad DC or mode
int GetROP2(HDC dc) noexcept;

// How polygons and polygon regions decide their interior: ALTERNATE a point
// inside an odd number of edges, WINDING a point the outline winds round.
inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;
int SetPolyFillMode(HDC dc, int mode) noexcept;  // the old mode, 0 on failure
int GetPolyFillMode(HDC dc) noexcept;

// The brush origin, in device pixels: the device pixel on which a pattern or
// hatch brush's first pixel falls (the pattern repeats from it). (0, 0) at
// first; a DC's origin is kept as given.
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old) noexcept;
BOOL GetBrushOrgEx(HDC dc, POINT* org) noexcept;

// Text alignment: a horizontal (TA_LEFT, TA_CENTER, TA_RIGHT), a vertical
// (TA_TOP, TA_BASELINE, TA_BOTTOM) value and TA_UPDATECP or not. SetTextAlign
// answers the old alignment, GDI_ERROR for a bad DC.
inline constexpr UINT TA_NOUPDATECP = 0;
inline constexpr UINT TA_UPDATECP = 1;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;
UINT SetTextAlign(HDC dc, UINT align) noexcept;
UINT GetTextAlign(HDC dc) noexcept;

// The current position (logical), where LineTo starts; (0, 0) at first.
BOOL MoveToEx(HDC dc, int x, int y, POINT* old) noexcept;

// Extents of the window (logical) and the viewport (device) that
// MM_ISOTROPIC and MM_ANISOTROPIC map between; in other modes the setters
// change nothing and answer TRUE. In MM_ISOTROPIC the viewport extent is
// then narrowed on one axis so that a logical unit is as long on both axes
// of the device. FALSE for a bad DC or an extent of 0.
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old) noexcept;
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old) noexcept;
BOOL GetWindowExtEx(HDC dc, SIZE* extent) noexcept;
BOOL GetViewportExtEx(HDC dc, SIZE* extent) noexcept;

// The colour the device shows for a colour: the colour itself on a colour
// device (a PALETTEINDEX colour as its palette entry), black or white on a
// two-colour one; CLR_INVALID for a bad DC.
COLORREF GetNearestColor(HDC dc, COLORREF colour) noexcept;

}  // namespace win

#endif
