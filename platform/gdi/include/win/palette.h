// Logical palettes. Every device of this platform draws in true colour: a
// palette is a table of colours that PALETTEINDEX colours and DIB_PAL_COLORS
// tables refer to; realizing one maps nothing into a system palette. Tests
// can make the display report a hardware palette (SetDisplayPaletteMode).
#ifndef WIN_PALETTE_H
#define WIN_PALETTE_H

#include <win/types.h>

// The records are also declared for C (as in <win/types.h>); the calls are
// C++.
#ifdef __cplusplus
namespace win {
#endif

typedef struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY;

typedef struct LOGPALETTE {
    WORD palVersion;  // 0x300
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE;

#ifdef __cplusplus
static_assert(sizeof(PALETTEENTRY) == 4 && sizeof(LOGPALETTE) == 8);

// A palette holding a copy of the entries (palNumEntries of them, 0 allowed).
// Null for a null record, a version other than 0x300 or no memory. Delete
// with DeleteObject once no DC holds it.
HPALETTE CreatePalette(const LOGPALETTE* palette) noexcept;

// Selects a palette into a DC (memory DCs included) and answers the one it
// held before (DEFAULT_PALETTE at first); null on failure. A palette may be
// selected into several DCs. forceBackground is accepted and has no effect.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground) noexcept;

// Realizes the DC's palette: answers the number of entries mapped into the
// system palette, always 0 here, or GDI_ERROR for a bad DC.
UINT RealizePalette(HDC dc) noexcept;

// Copies count entries from index start; answers the number copied (with null
// entries: the palette's entry count), 0 for a bad palette.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) noexcept;

// Copies count entries of the system palette of the DC's device from index
// start; answers the number copied (with null entries: the palette's size).
// Only the display in a palette mode has a system palette: for any other
// device (SIZEPALETTE 0) nothing is copied and the answer is 0.
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries) noexcept;

// For tests: the display DCs made from now on (CreateDCA and CreateICA of
// "DISPLAY", the screen and window DCs, memory DCs compatible with the
// display) report a device with a hardware palette of `size` entries: 256
// (8 bits per pixel) or 16 (4 bits), RASTERCAPS with RC_PALETTE, SIZEPALETTE
// size and NUMRESERVED `reserved` (even, at most size). Its system palette
// holds the reserved static colours, the first half at positions 0 up, the
// second half in the last positions, and black elsewhere; `statics` gives
// them in that order, null the standard ones (the twenty of a 256-colour
// display, the sixteen of a 16-colour one, when reserved is 20 or 16).
// Size 0 makes the display true colour again (24 bits, no palette). Pixels
// are still drawn in true colour. FALSE, and nothing changes, for other
// sizes or counts.
BOOL SetDisplayPaletteMode(UINT size, UINT reserved, const PALETTEENTRY* statics) noexcept;

}  // namespace win
#endif

#endif
