// GDI objects: colours, bitmaps, brushes, pens, the records of fonts and the
// calls that select, describe and delete any GDI object. Objects are named by handles of the one
// handle table (<win/handles.h>); a stale or forged handle is refused with ERROR_INVALID_HANDLE and
// never dereferenced. Every call may be made from any thread (one lock guards all GDI state).
#ifndef WIN_GDIOBJ_H
#define WIN_GDIOBJ_H

#include <win/types.h>

namespace win {

// COLORREF values: 0x00BBGGRR; a high byte of 1 names an entry of the DC's
// selected palette (PALETTEINDEX), 2 a palette-relative colour that is used
// as its RGB value on this true-colour platform.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return BYTE(c);
}
constexpr BYTE GetGValue(COLORREF c) {
    return BYTE(c >> 8);
}
constexpr BYTE GetBValue(COLORREF c) {
    return BYTE(c >> 16);
}
constexpr COLORREF PALETTEINDEX(WORD i) {
    return 0x01000000u | i;
}
constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) {
    return 0x02000000u | RGB(r, g, b);
}
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
inline constexpr UINT GDI_ERROR = 0xFFFFFFFF;

// Stock objects (GetStockObject). A new DC holds BLACK_PEN, WHITE_BRUSH,
// SYSTEM_FONT and DEFAULT_PALETTE.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;  // paints nothing
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;  // draws nothing
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEVICE_DEFAULT_FONT = 14;
inline constexpr int DEFAULT_PALETTE = 15;

// Pens. A pen whose width reaches the device as at most one pixel is
// cosmetic: it draws its style (dashes of 18 and gaps of 6 pixels, dots of
// 3 and gaps of 3, dash-dot 9, 6, 3, 6, dash-dot-dot 9, 3, 3, 3, 3, 3), the
// gaps in the background colour when the background mode is OPAQUE and not
// at all when it is TRANSPARENT. A wider pen is drawn solid whatever its
// style, with round ends and joins (a printer DC's SETLINECAP and
// SETLINEJOIN escapes change them). PS_INSIDEFRAME draws as PS_SOLID, except
// that the outline of a closed shape drawn in a box stays inside the box.
inline constexpr UINT PS_SOLID = 0;
inline constexpr UINT PS_DASH = 1;
inline constexpr UINT PS_DOT = 2;
inline constexpr UINT PS_DASHDOT = 3;
inline constexpr UINT PS_DASHDOTDOT = 4;
inline constexpr UINT PS_NULL = 5;
inline constexpr UINT PS_INSIDEFRAME = 6;

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;  // x: the width in logical units (0: one pixel); y not used
    COLORREF lopnColor;
};
static_assert(sizeof(LOGPEN) == 16);

// Brushes.
inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_HOLLOW = BS_NULL;
inline constexpr UINT BS_HATCHED = 2;
inline constexpr UINT BS_PATTERN = 3;

// Hatches: lines of the brush colour on an 8 x 8 pixel cell repeated from
// the brush origin (bit 7 of a row's byte is its leftmost pixel):
//   HS_HORIZONTAL  00 00 00 FF 00 00 00 00
//   HS_VERTICAL    08 08 08 08 08 08 08 08
//   HS_FDIAGONAL   80 40 20 10 08 04 02 01   (down from the left, "\")
//   HS_BDIAGONAL   01 02 04 08 10 20 40 80   (up from the left, "/")
//   HS_CROSS       08 08 08 FF 08 08 08 08
//   HS_DIAGCROSS   81 42 24 18 18 24 42 81
// The other pixels take the background colour when the background mode is
// OPAQUE and stay as they are when it is TRANSPARENT.
inline constexpr int HS_HORIZONTAL = 0;
inline constexpr int HS_VERTICAL = 1;
inline constexpr int HS_FDIAGONAL = 2;
inline constexpr int HS_BDIAGONAL = 3;
inline constexpr int HS_CROSS = 4;
inline constexpr int HS_DIAGCROSS = 5;

// A brush's description. lbHatch holds the hatch (BS_HATCHED) or the
// bitmap handle's value (BS_PATTERN); it is pointer-sized, so the record is
// 16 bytes on 64-bit platforms.
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    UINT_PTR lbHatch;
};

// A font's description, 60 bytes. (Fonts are made by the font calls; the
// stock fonts and GetObject of any font are here.)
inline constexpr int LF_FACESIZE = 32;
struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTA) == 60);

// What GetObject writes for a bitmap. bmBits is null but for a DIB section
// (its pixels, <win/dib.h>); a DIB section's bmWidthBytes is its DIB row
// size. Holds a pointer, so it is 32 bytes on 64-bit platforms.
struct BITMAP {
    LONG bmType;  // 0
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;  // bytes of a row at bmBitsPixel, rounded up to 2
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

// A bitmap of planes x bits per pixel of 1 (monochrome), 4, 8, 16, 24 or 32
// bits (in one plane; other formats are refused with
// ERROR_INVALID_PARAMETER). bits, when given, holds the pixels in the
// bitmap's own format (GetBitmapBits); without bits the bitmap is black.
// Width or height 0 gives a 1 x 1 monochrome bitmap. Null for a negative
// size, a bitmap too large for memory (ERROR_NOT_ENOUGH_MEMORY) or too many
// handles. Delete with DeleteObject.
//
// A bitmap's own format: rows top down, each padded to 16 bits; pixels fill
// bytes from the most significant bit. 1 bit: 1 white, 0 black. 4 bits: the
// sixteen colours black, 800000, 008000, 808000, 000080, 800080, 008080,
// C0C0C0, 808080, FF0000, 00FF00, FFFF00, 0000FF, FF00FF, 00FFFF, FFFFFF (as
// red, green, blue). 8 bits: positions of the system palette, the first ten
// entries of DEFAULT_PALETTE at 0 to 9 and its last ten at 246 to 255 (other
// values black). 16 bits: 5 red, 6 green, 5 blue bits, a little-endian word.
// 24 bits: blue, green, red bytes; 32 bits: blue, green, red, 0. A colour
// going into a 4- or 8-bit format becomes the nearest one it has.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                     const void* bits) noexcept;

// CreateBitmap of a BITMAP's width, height, planes, bits per pixel and bits
// (bmBits, rows of bmWidthBytes bytes; bmWidthBytes must be the format's
// row size). Null for a null record.
HBITMAP CreateBitmapIndirect(const BITMAP* bitmap) noexcept;

// Copies the first `size` bytes (at most the whole bitmap) of a bitmap's
// pixels in its own format into bits, or from bits into it; answers the
// bytes copied, 0 for a bad handle or a null buffer.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) noexcept;
LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) noexcept;

// A bitmap of a module's RT_BITMAP resource, a DIB without file header (a
// header of <win/dib.h>'s formats, its colour table and its pixels): a
// monochrome bitmap for a 1-bit DIB whose two colours are black and white,
// else a bitmap of the display's format (24 bits). Null for a module
// without the resource (the resource calls' errors) or a resource that is
// not such a DIB, pixels included (ERROR_INVALID_PARAMETER). Delete with
// DeleteObject.
HBITMAP LoadBitmapA(HMODULE module, LPCSTR name) noexcept;

// A bitmap in the format of the DC's device: for a memory DC the format of
// its selected bitmap (monochrome while the DC holds its default bitmap), for
// other DCs the device's depth (monochrome on a 1-bit device). Its pixels are
// black. Width or height 0 gives a 1 x 1 monochrome bitmap. Null for a bad
// DC, a negative size or no memory. Delete with DeleteObject.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) noexcept;

// A brush of one colour (a PALETTEINDEX colour is resolved against the
// palette of the DC that draws with it). Delete with DeleteObject.
HBRUSH CreateSolidBrush(COLORREF colour) noexcept;

// A brush that tiles a copy of the bitmap from the brush origin; the bitmap
// may be deleted afterwards. A monochrome pattern draws its black (0) pixels
// in the text colour and its white (1) pixels in the background colour of a
// colour DC. Null for a bad bitmap. Delete with DeleteObject.
HBRUSH CreatePatternBrush(HBITMAP bitmap) noexcept;

// A brush of a hatch (HS_HORIZONTAL to HS_DIAGCROSS) in a colour. Null
// (ERROR_INVALID_PARAMETER) for another hatch.
HBRUSH CreateHatchBrush(int hatch, COLORREF colour) noexcept;

// A brush of a LOGBRUSH: BS_SOLID, BS_NULL, BS_HATCHED or BS_PATTERN (lbHatch
// the bitmap's handle value). Null (ERROR_INVALID_PARAMETER) for another
// style or hatch, a bad bitmap or a null record.
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) noexcept;

// A pen of a style (PS_SOLID to PS_INSIDEFRAME), a width in logical units
// (0 one pixel; a negative width counts as its size) and a colour. Null
// (ERROR_INVALID_PARAMETER) for another style. Delete with DeleteObject.
HPEN CreatePen(int style, int width, COLORREF colour) noexcept;
// CreatePen of a LOGPEN's style, width (lopnWidth.x) and colour.
HPEN CreatePenIndirect(const LOGPEN* pen) noexcept;

// Brush origins are applied whenever a brush draws, so there is nothing to
// reset: TRUE for a brush or palette, FALSE (ERROR_INVALID_HANDLE) for
// anything else.
BOOL UnrealizeObject(HGDIOBJ object) noexcept;

// A stock object (never deleted: DeleteObject answers TRUE and keeps it), or
// null for an index without one.
HGDIOBJ GetStockObject(int index) noexcept;

// Selects a bitmap, brush, pen or font into a DC and answers the object of
// that kind it held before; null on failure. A bitmap goes only into a
// memory DC, and into one DC at a time (stock bitmaps excepted); palettes are
// selected with SelectPalette. A region is selected as SelectClipRgn selects
// it (a copy), and the answer is the kind of the new clip (NULLREGION,
// SIMPLEREGION or COMPLEXREGION as a handle value), null on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) noexcept;

// Describes an object into buffer (size bytes): a bitmap as BITMAP, a pen as
// LOGPEN, a brush as LOGBRUSH, a font as LOGFONTA, a palette as its entry
// count (WORD). Answers the bytes written, or with a null buffer the bytes it
// would write; 0 for a bad handle, a region, or a buffer too small
// (ERROR_INSUFFICIENT_BUFFER).
int GetObject(HGDIOBJ object, int size, LPVOID buffer) noexcept;

// Deletes a bitmap, brush, pen, font, region or palette. FALSE, and the
// object stays, while it is selected into a DC or held by a DC's saved
// state, and for a bad handle; TRUE (nothing done) for a stock object.
BOOL DeleteObject(HGDIOBJ object) noexcept;

}  // namespace win

#endif
