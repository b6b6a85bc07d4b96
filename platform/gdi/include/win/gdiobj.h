// GDI objects: colours, bitmaps, brushes and the calls that select, describe
// and delete any GDI object. Objects are named by handles of the one handle
// table (<win/handles.h>); a stale or forged handle is refused with
// ERROR_INVALID_HANDLE and never dereferenced. Every call may be made from
// any thread (one lock guards all GDI state).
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

// Stock objects (GetStockObject).
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int DEFAULT_PALETTE = 15;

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

// What GetObject writes for a bitmap. bmBits is always null (the pixels are
// only reached through the GDI calls). Holds a pointer, so it is 32 bytes on
// 64-bit platforms.
struct BITMAP {
    LONG bmType;  // 0
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;  // bytes of a row at bmBitsPixel, rounded up to 2
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

// A monochrome bitmap (planes x bits per pixel = 1; other formats are
// refused with ERROR_INVALID_PARAMETER). bits, when given, holds the rows top
// down, each padded to 16 bits, most significant bit leftmost, 1 white and 0
// black; without bits the bitmap is black. Width or height 0 gives a 1 x 1
// bitmap. Null for a negative size, a bitmap too large for memory
// (ERROR_NOT_ENOUGH_MEMORY) or too many handles. Delete with DeleteObject.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                     const void* bits) noexcept;

// A bitmap in the format of the DC's device: for a memory DC the format of
// its selected bitmap (monochrome while the DC holds its default bitmap), for
// other DCs the device's depth (monochrome on a 1-bit device). Its pixels are
// black. Width or height 0 gives a 1 x 1 monochrome bitmap. Null for a bad
// DC, a negative size or no memory. Delete with DeleteObject.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) noexcept;

// A brush of one colour (a PALETTEINDEX colour is resolved against the
// palette of the DC that draws with it). Delete with DeleteObject.
HBRUSH CreateSolidBrush(COLORREF colour) noexcept;

// A brush that tiles a copy of the bitmap from the device origin; the bitmap
// may be deleted afterwards. A monochrome pattern draws its black pixels in
// the text colour and its white pixels in the background colour of a colour
// DC. Null for a bad bitmap. Delete with DeleteObject.
HBRUSH CreatePatternBrush(HBITMAP bitmap) noexcept;

// A stock object (never deleted: DeleteObject answers TRUE and keeps it), or
// null for an index without one.
HGDIOBJ GetStockObject(int index) noexcept;

// Selects a bitmap or brush into a DC and answers the object of that kind it
// held before; null on failure. A bitmap goes only into a memory DC, and into
// one DC at a time (stock bitmaps excepted); palettes are selected with
// SelectPalette.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) noexcept;

// Describes an object into buffer (size bytes): a bitmap as BITMAP, a palette
// as its entry count (WORD). Answers the bytes written, or with a null buffer
// the bytes it would write; 0 for a bad handle or a buffer too small
// (ERROR_INSUFFICIENT_BUFFER).
int GetObject(HGDIOBJ object, int size, LPVOID buffer) noexcept;

// Deletes a bitmap, brush or palette. FALSE, and the object stays, while it
// is selected into a DC, and for a bad handle; TRUE (nothing done) for a
// stock object.
BOOL DeleteObject(HGDIOBJ object) noexcept;

}  // namespace win

#endif
