// Device contexts: memory DCs, the display-like DC, what a device reports,
// the drawing attributes and the mapping from logical to device coordinates.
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
// 24 bits at 96 dots per inch), holding a 1 x 1 monochrome bitmap until
// another is selected. Its device capabilities are those of that device.
// Delete with DeleteDC.
HDC CreateCompatibleDC(HDC dc) noexcept;

// Deletes a DC; the objects selected into it are released (not deleted).
BOOL DeleteDC(HDC dc) noexcept;

// What the DC's device reports for an index above; 0 for an unknown index or
// a bad DC. Every device is true colour underneath: RASTERCAPS lacks
// RC_PALETTE and SIZEPALETTE is 0; NUMCOLORS is 2 to the depth up to 8 bits,
// else -1.
int GetDeviceCaps(HDC dc, int index) noexcept;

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

}  // namespace win

#endif
