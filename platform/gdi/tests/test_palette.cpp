// Palettes: stored entries, selection, realization on a true-colour device,
// colours named through the selected palette, and the display's palette
// mode.
#include <gtest/gtest.h>
#include <win/gdi.h>

#include <cstring>
#include <vector>

#include "gditest.h"

namespace {

using namespace win;
using namespace gditest;

// A palette of n entries, entry i = (i, 255 - i, i / 2).
HPALETTE rampPalette(int n) {
    // LOGPALETTE already holds one entry, so there is room for n + 1, and the structure is whole
    // even when n is 0.
    std::vector<uint8_t> bytes(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * size_t(n));
    auto* lp = reinterpret_cast<LOGPALETTE*>(bytes.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = WORD(n);
    // The flags hold i & 1, so entry 1 is (1, 254, 0) with flags 1.
    for (int i = 0; i < n; ++i)
        lp->palPalEntry[i] = {BYTE(i), BYTE(255 - i), BYTE(i / 2), BYTE(i & 1)};
    return CreatePalette(lp);
}

TEST(Palette, StoresItsEntries) {
    for (int n : {0, 1, 16, 256}) {
        Owned<HPALETTE> pal(rampPalette(n));
        ASSERT_TRUE(pal.h) << n;
        WORD count = 0;
        // For a palette GetObject gives only the number of entries, as a 2-byte WORD.
        EXPECT_EQ(GetObject(pal, sizeof count, &count), 2);
        EXPECT_EQ(count, n);
        EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), UINT(n));
        std::vector<PALETTEENTRY> e(size_t(n) + 1);
        // Starts at entry 1 and asks for more than are left. The answer is cut to n - 1, for
        // example 15 of the 17 asked for when n is 16, and to 0 when n is 0 or 1 and there is no
        // entry 1. e[0] receives entry 1, not entry 0.
        EXPECT_EQ(GetPaletteEntries(pal, 1, UINT(n) + 1, e.data()), UINT(n > 0 ? n - 1 : 0));
        if (n > 2) {
            EXPECT_EQ(e[0].peRed, 1);
            EXPECT_EQ(e[0].peGreen, 254);
            EXPECT_EQ(e[0].peFlags, 1);
        }
    }
    LOGPALETTE old{0x200, 1, {{0, 0, 0, 0}}};
    EXPECT_FALSE(CreatePalette(&old));
    EXPECT_FALSE(CreatePalette(nullptr));
    HPALETTE def = HPALETTE(GetStockObject(DEFAULT_PALETTE).value);
    PALETTEENTRY e[20];
    ASSERT_EQ(GetPaletteEntries(def, 0, 20, e), 20u);
    // Channels are bytes, so a sum of 0 can only be black and one of 765 only white.
    EXPECT_EQ(e[0].peRed + e[0].peGreen + e[0].peBlue, 0);
    EXPECT_EQ(e[19].peRed + e[19].peGreen + e[19].peBlue, 3 * 255);
}

TEST(Palette, SelectionAndRealizationOnATrueColourDevice) {
    for (int bits : {4, 8, 24}) {
        OwnedDc screen(CreateScreenDC(8, 8, bits, 1));
        OwnedDc mem(CreateCompatibleDC(screen));
        Owned<HPALETTE> pal(rampPalette(256));
        for (HDC dc : {screen.h, mem.h}) {
            HPALETTE old = SelectPalette(dc, pal, FALSE);
            EXPECT_EQ(HGDIOBJ(old), GetStockObject(DEFAULT_PALETTE));
            // The answer counts remapped entries; these screens are not palette devices, even at 4
            // or 8 bits, so it is 0.
            EXPECT_EQ(RealizePalette(dc), 0u);
            // The default palette goes back in before pal is destroyed, which happens ahead of the
            // DCs: a palette that a DC still holds is not deleted.
            EXPECT_EQ(SelectPalette(dc, old, TRUE), pal.h);
        }
    }
}

// DIB_PAL_COLORS tables and PALETTEINDEX colours name entries of the DC's
// palette; an index past its end wraps around (a 16-entry palette reached by
// the indices 0-7 and 248-255 shows all its 16 entries).
TEST(Palette, IndicesNameEntriesOfTheSelectedPalette) {
    OwnedDc screen(CreateScreenDC(16, 2, 8, 1));
    Owned<HPALETTE> pal(rampPalette(16));
    HPALETTE old = SelectPalette(screen, pal, FALSE);
    DibSpec spec{16, 1, 4, false, false, {}, {}};
    for (uint16_t i = 0; i < 8; ++i) spec.indices.push_back(i);
    // 248 mod 16 is 8 and 255 mod 16 is 15, so pixel x, whose value is table position x, shows
    // palette entry x.
    for (uint16_t i = 248; i < 256; ++i) spec.indices.push_back(i);
    Dib dib = makeDib(spec, [](int x, int) { return x; });
    ASSERT_EQ(
        SetDIBitsToDevice(screen, 0, 0, 16, 1, 0, 0, 0, 1, dib.bits(), dib.info(), DIB_PAL_COLORS),
        1);
    Owned<HBRUSH> brush(CreateSolidBrush(PALETTEINDEX(5)));
    SelectObject(screen, brush.h);
    ASSERT_TRUE(BitBlt(screen, 0, 1, 16, 1, nullptr, 0, 0, PATCOPY));
    std::vector<COLORREF> got = readDc(screen, 16, 2);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(got[size_t(x)], RGB(x, 255 - x, x / 2)) << x;
        EXPECT_EQ(got[16 + size_t(x)], RGB(5, 250, 2));
    }
    // Releases the brush and the palette while the screen still exists, since their owners are
    // destroyed before it.
    SelectObject(screen, GetStockObject(WHITE_BRUSH));
    SelectPalette(screen, old, FALSE);
}

// The display in a palette mode: what its DCs report and their system
// palette; back in true colour, none.
TEST(Palette, TheDisplayCanBeAPaletteDevice) {
    struct Case {
        UINT size, reserved;
        int bits;
        PALETTEENTRY first, last;  // system palette entries 0 and size - 1
    };
    const PALETTEENTRY black{0, 0, 0, 0}, white{255, 255, 255, 0};
    for (const Case& c : {Case{256, 20, 8, black, white}, Case{16, 16, 4, black, white}}) {
        // The DCs are opened after the mode is set and closed at the end of each pass, so none of
        // them lives across a change of mode.
        ASSERT_TRUE(SetDisplayPaletteMode(c.size, c.reserved, nullptr));
        OwnedDc display(CreateDCA("DISPLAY", nullptr, nullptr, nullptr));
        OwnedDc memory(CreateCompatibleDC(nullptr));
        for (HDC dc : {display.h, memory.h}) {
            EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);
            EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), int(c.size));
            EXPECT_EQ(GetDeviceCaps(dc, NUMRESERVED), int(c.reserved));
            // Depth can be split between bits and planes; the product gives the total either way.
            EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES), c.bits);
            std::vector<PALETTEENTRY> e(c.size + 1);
            EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 0, nullptr), c.size);
            // Asks for one entry more than there are, and the answer stops at size. Likewise a
            // request for 5 entries from the last one on gives 1.
            ASSERT_EQ(GetSystemPaletteEntries(dc, 0, c.size + 1, e.data()), c.size);
            EXPECT_EQ(std::memcmp(&e[0], &c.first, 4), 0);
            EXPECT_EQ(std::memcmp(&e[c.size - 1], &c.last, 4), 0);
            EXPECT_EQ(GetSystemPaletteEntries(dc, c.size - 1, 5, e.data()), 1u);
        }
        PALETTEENTRY e[256];
        ASSERT_EQ(GetSystemPaletteEntries(display, 0, 256, e), c.size);
        if (c.size == 256) {
            // Positions 0-9 and 246-255 hold the static colours, the rest black.
            EXPECT_EQ(e[1].peRed, 128);
            EXPECT_EQ(e[9].peBlue, 240);     // (166, 202, 240)
            EXPECT_EQ(e[246].peGreen, 251);  // (255, 251, 240)
            EXPECT_EQ(e[100].peRed + e[100].peGreen + e[100].peBlue, 0);
        } else {
            EXPECT_EQ(e[8].peRed, 128);  // dark grey
            EXPECT_EQ(e[9].peRed, 255);
        }
    }
    // The static colours given, half at each end.
    std::vector<PALETTEENTRY> statics(20);
    // Red numbers the colours from 1. Colours 0-9 go to positions 0-9 and colours 10-19 to
    // 246-255, so position 246 holds colour 10, whose red is 11. The flags go in as 1 and are
    // reported as 0.
    for (int i = 0; i < 20; ++i) statics[size_t(i)] = {BYTE(i + 1), 7, 9, 1};
    ASSERT_TRUE(SetDisplayPaletteMode(256, 20, statics.data()));
    {
        OwnedDc display(CreateDCA("DISPLAY", nullptr, nullptr, nullptr));
        PALETTEENTRY e[256];
        ASSERT_EQ(GetSystemPaletteEntries(display, 0, 256, e), 256u);
        EXPECT_EQ(e[9].peRed, 10);
        EXPECT_EQ(e[246].peRed, 11);
        EXPECT_EQ(e[255].peRed, 20);
        EXPECT_EQ(e[255].peFlags, 0);
    }
    // Refused are a size of 128, 21 reserved colours (an odd number has no equal halves), 18
    // reserved out of 16 entries, and 16 reserved out of 256 with no colours given, although null
    // is accepted above with 20.
    EXPECT_FALSE(SetDisplayPaletteMode(128, 20, nullptr));
    EXPECT_FALSE(SetDisplayPaletteMode(256, 21, statics.data()));
    EXPECT_FALSE(SetDisplayPaletteMode(16, 18, statics.data()));
    EXPECT_FALSE(SetDisplayPaletteMode(256, 16, nullptr));
    // Zero sizes switch the palette mode off. The DC is opened only afterwards, and a request for
    // 4 entries then gets none.
    ASSERT_TRUE(SetDisplayPaletteMode(0, 0, nullptr));
    OwnedDc display(CreateDCA("DISPLAY", nullptr, nullptr, nullptr));
    EXPECT_FALSE(GetDeviceCaps(display, RASTERCAPS) & RC_PALETTE);
    EXPECT_EQ(GetDeviceCaps(display, SIZEPALETTE), 0);
    EXPECT_EQ(GetDeviceCaps(display, NUMRESERVED), 0);
    EXPECT_EQ(GetDeviceCaps(display, BITSPIXEL), 24);
    PALETTEENTRY e[4];
    EXPECT_EQ(GetSystemPaletteEntries(display, 0, 4, e), 0u);
}

}  // namespace
