// The logical palette that shows a page on a device of 4 or 8 bits.
#ifndef ZPAGE_ZPPALETTE_H
#define ZPAGE_ZPPALETTE_H

#include <win/palette.h>
#include <win/types.h>

#include <cstdint>

class CPage;

// Room for this many entries after the palette's header.
inline constexpr int32_t kZpPaletteEntries = 256;

// Version 0x300 and the page's entries (red, green, blue, flags 0): none
// for a page without segments or a device of other than 4 or 8 bits. The
// record must hold kZpPaletteEntries entries.
void ZpPagePalette(win::HDC dc, CPage& page, int32_t flags, win::LOGPALETTE& palette);

#endif
