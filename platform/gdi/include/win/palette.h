// Logical palettes. Every device of this platform is true colour: a palette
// is a table of colours that PALETTEINDEX colours and DIB_PAL_COLORS tables
// refer to; realizing one maps nothing into a system palette.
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

// The system palette's entries: none on this true-colour platform (every
// device's SIZEPALETTE is 0), so 0 entries are copied for any DC.
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries) noexcept;

}  // namespace win
#endif

#endif
