// Block transfers with ternary raster operations. A raster operation code
// carries in bits 16-23 the truth table of a function of the pattern (the
// DC's brush, 0xF0), the source (0xCC) and the destination (0xAA), applied to
// every bit of the pixels; the low word is not used.
#ifndef WIN_BITBLT_H
#define WIN_BITBLT_H

#include <win/types.h>

namespace win {

inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD SRCERASE = 0x00440328;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD NOTSRCERASE = 0x001100A6;
inline constexpr DWORD MERGECOPY = 0x00C000CA;
inline constexpr DWORD MERGEPAINT = 0x00BB0226;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATPAINT = 0x00FB0A09;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

// Combines the source rectangle of src (x1, y1, w, h in its logical
// coordinates) with the destination rectangle of dst (x, y, w, h in its
// logical coordinates) by the raster operation. src may be null when the
// operation does not use a source. Between a monochrome and a colour surface:
// a monochrome source draws its black pixels in dst's text colour and its
// white pixels in dst's background colour; a colour source becomes white
// where it equals src's background colour and black elsewhere. When the two
// mappings give rectangles of different device sizes, the source is
// stretched with dst's stretch mode. Overlapping rectangles of one surface
// behave as if the source were read first. FALSE for a bad DC or a source
// missing when the operation needs one.
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int x1, int y1, DWORD rop) noexcept;

// BitBlt from a source rectangle of its own size (x1, y1, w1, h1) onto the
// destination rectangle: the source is stretched (or shrunk) with dst's
// stretch mode; extents of opposite signs mirror.
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int x1, int y1, int w1, int h1,
                DWORD rop) noexcept;

}  // namespace win

#endif
