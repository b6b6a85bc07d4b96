// Device-independent bitmaps: the header records, the calls that put DIB
// pixels into bitmaps and onto devices, and packed DIBs (header, colour table
// and pixels in one global memory block).
//
// DIBs of 1, 4, 8 and 24 bits per pixel, uncompressed, with a 40-byte
// BITMAPINFOHEADER (or a 108- or 124-byte one that starts like it; negative
// height: rows top down, else bottom up) followed by RGBQUAD entries, or with
// a 12-byte BITMAPCOREHEADER followed by RGBTRIPLE entries (rows bottom up).
// The table holds biClrUsed entries (at most 2 to the bit count, 256 for 24
// bits), or 2 to the bit count when that is 0 (none for 24 bits); a pixel
// beyond the table is black. With DIB_PAL_COLORS
// the table holds 16-bit indices into the DC's selected palette instead
// (an index past the palette's end wraps around its size). Rows are padded to
// 32 bits; pixels fill bytes from the most significant bit.
//
// Headers come from callers and files: every call checks them and refuses
// (answers 0) a header outside the formats above, with ERROR_INVALID_PARAMETER.
#ifndef WIN_DIB_H
#define WIN_DIB_H

#include <win/types.h>

namespace win {

inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr UINT DIB_PAL_COLORS = 1;

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
struct RGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
};
static_assert(sizeof(RGBQUAD) == 4 && sizeof(RGBTRIPLE) == 3);

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
struct BITMAPCOREINFO {
    BITMAPCOREHEADER bmciHeader;
    RGBTRIPLE bmciColors[1];
};

// Bytes of one DIB row: width x bits rounded up to 32 bits.
constexpr DWORD DibRowBytes(LONG width, WORD bitCount) {
    return DWORD((uint64_t(uint32_t(width)) * bitCount + 31) / 32 * 4);
}

// Writes scan lines of a DIB into a bitmap. bits holds `lines` rows starting
// with scan line `start` (scan lines count in the DIB's row order: from the
// bottom for a bottom-up DIB); the DIB's top-left pixel lies on the bitmap's.
// DIB_PAL_COLORS indices refer to the palette selected into dc (dc is only
// used for that and may be null with DIB_RGB_COLORS). Colours go into a
// monochrome bitmap as the nearer of black and white. Answers the lines
// written, 0 on failure.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT colorUse) noexcept;

// Reads a bitmap's pixels into a DIB of 24 bits, of 1 bit (table black,
// white; colours become the nearer one), or of 4 or 8 bits with the caller's
// colour table after the header (biClrUsed entries, 2 to the bit count for
// 0; each pixel becomes its nearest entry, the first of equals). info's
// header (40 bytes) gives the width, height and bit count; with a bit count
// of 0 it is filled with the bitmap's own size at 24 bits (1 for a
// monochrome bitmap). With null bits only the header (biSizeImage) and the
// 1-bit colour table are filled, and the answer is non-zero; otherwise
// `lines` scan lines from `start` are written (pixels outside the bitmap
// black) and their count answered. 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT colorUse) noexcept;

// Draws part of a DIB pixel for pixel. The source rectangle (xSrc, ySrc, w, h)
// has its origin at the DIB's lower-left corner for a bottom-up DIB and at
// its upper-left corner for a top-down one; its top-left pixel goes to the
// logical point (xDest, yDest). bits holds `lines` scan lines from scan line
// `start`; only those are drawn. Answers the scan lines given that lie in the
// DIB, 0 on failure.
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                      UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                      UINT colorUse) noexcept;

// Stretches the source rectangle of a DIB (origin as for SetDIBitsToDevice)
// onto the logical destination rectangle with a ternary raster operation
// (the DC's brush is the pattern) and the DC's stretch mode. Negative
// extents mirror. Answers the number of source rows (|hSrc|), 0 on failure.
int StretchDIBits(HDC dc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                  int hSrc, const void* bits, const BITMAPINFO* info, UINT colorUse,
                  DWORD rop) noexcept;

// A bitmap whose pixels are a DIB in memory that the caller reads and
// writes: the DIB of the header (width, height, bit count and colour table as
// GetDibLayout takes them; DIB_PAL_COLORS entries through dc's palette), its
// pixels zero at first, their address stored in *bits. Writes into the
// pixels are seen by the next GDI call that uses the bitmap, and what GDI
// draws on it is in the pixels when that call returns; drawing puts the
// nearest colour of the table into a DIB of 1, 4 or 8 bits. A 1-bit DIB
// whose two colours are black and white is a monochrome bitmap (for the
// conversions of BitBlt), any other a colour one. section must be
// null (no file mapping) and offset 0. The pixels live until the bitmap is
// deleted. Null (*bits null) for a bad header or DC, a section, or no memory.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT colorUse, void** bits, HANDLE section,
                         DWORD offset) noexcept;

// With CBM_INIT, CreateDIBitmap sets the new bitmap's pixels from the DIB.
inline constexpr DWORD CBM_INIT = 4;

// A bitmap compatible with dc (CreateCompatibleBitmap) of the header's width
// and height (biHeight negative or not); with CBM_INIT its pixels are
// SetDIBits of bits and info (with colorUse) over all its rows, else black.
// Null for a bad DC or header, or, with CBM_INIT, bits or info missing or
// refused.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT colorUse) noexcept;

// Where the parts of a DIB lie, from its header.
struct DibLayout {
    DWORD headerSize;    // 12, 40, 108 or 124
    LONG width;          // pixels, above 0
    LONG height;         // rows, above 0
    BOOL topDown;        // first row in memory is the top one
    WORD bitCount;       // 1, 4, 8 or 24
    DWORD colorEntries;  // entries of the colour table
    DWORD entryBytes;    // 4 (RGBQUAD), 3 (RGBTRIPLE) or 2 (palette index)
    DWORD rowBytes;
    SIZE_T bitsOffset;  // from the header: header and colour table
    SIZE_T imageBytes;  // rowBytes x height
};

// Checks a DIB header of which `available` bytes can be read (SIZE_MAX when
// unknown) and describes it; the colour table must lie within `available`.
// FALSE for a header outside the formats above.
BOOL GetDibLayout(const void* header, SIZE_T available, UINT colorUse, DibLayout* layout) noexcept;

// The format of a packed DIB to make.
struct PackedDibFormat {
    LONG width = 0;            // above 0
    LONG height = 0;           // rows; negative: top down (40-byte header only)
    WORD bitCount = 1;         // 1, 4, 8 or 24
    DWORD headerSize = 40;     // 40 or 12
    DWORD colorEntries = ~0u;  // ~0: 2 to the bit count, none for 24 bits
    LONG xPelsPerMeter = 0;    // resolution words of a 40-byte header
    LONG yPelsPerMeter = 0;
    DWORD spareBytes = 0;  // zero bytes after the pixels
};

// Bytes of the block CreatePackedDib makes for the format, 0 when the format
// is refused.
SIZE_T PackedDibSize(const PackedDibFormat& format) noexcept;

// Makes a packed DIB in a zero-filled moveable global memory block: the
// header (planes 1, BI_RGB, biSizeImage and biClrUsed filled), a colour table
// of zeros, the pixels and the spare bytes. The caller owns the block (and
// frees it with GlobalFree or hands it on). Null for a format refused or no
// memory.
HGLOBAL CreatePackedDib(const PackedDibFormat& format) noexcept;

// A packed DIB while its block is locked.
struct PackedDib {
    BITMAPINFO* info;  // the header as it lies in the block (BITMAPCOREINFO for 12 bytes)
    void* bits;        // the first row
    DibLayout layout;
};

// Locks a packed DIB and checks that its header, colour table and pixels all
// lie within the block. FALSE (and the block left unlocked) for a bad handle
// or a block that does not hold a DIB of the formats above. Unlock with
// GlobalUnlock.
BOOL LockPackedDib(HGLOBAL mem, UINT colorUse, PackedDib* dib) noexcept;

}  // namespace win

#endif
