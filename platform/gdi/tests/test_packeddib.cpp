// Packed DIBs in global memory: the blocks made for handing out, and the
// checks on blocks handed in.
#include <gtest/gtest.h>
#include <win/error.h>
#include <win/gdi.h>
#include <win/memory.h>

#include <algorithm>
#include <cstring>

#include "gditest.h"

namespace {

using namespace win;
using namespace gditest;

TEST(PackedDib, BlockSizeAndHeader) {
    // A 1-bit 1000 x 1000 page with half a row spare: 128 x 1000 + 8 + 64 + 40.
    PackedDibFormat f;
    f.width = 1000;
    f.height = 1000;
    f.bitCount = 1;
    f.xPelsPerMeter = 11811;
    f.yPelsPerMeter = 7874;
    // A row of 1000 bits is padded to a multiple of 4 bytes, 128, so half a row is 64. Spare bytes
    // count in PackedDibSize but not in biSizeImage, which stays at 1000 x 128.
    f.spareBytes = DibRowBytes(1000, 1) / 2;
    EXPECT_EQ(PackedDibSize(f), 128u * 1000 + 8 + 64 + 40);
    HGLOBAL mem = CreatePackedDib(f);
    ASSERT_TRUE(mem);
    EXPECT_EQ(GlobalSize(mem), PackedDibSize(f));
    PackedDib dib;
    ASSERT_TRUE(LockPackedDib(mem, DIB_RGB_COLORS, &dib));
    const BITMAPINFOHEADER& h = dib.info->bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biSizeImage, 128000u);
    EXPECT_EQ(h.biClrUsed, 2u);
    EXPECT_EQ(h.biXPelsPerMeter, 11811);
    EXPECT_EQ(h.biYPelsPerMeter, 7874);
    EXPECT_EQ(static_cast<uint8_t*>(dib.bits) - reinterpret_cast<uint8_t*>(dib.info), 48);
    const uint8_t* all = reinterpret_cast<uint8_t*>(dib.info);
    // Table, rows and spare bytes start out zeroed; the check skips the 40 header bytes, which are
    // filled in.
    EXPECT_TRUE(std::all_of(all + 40, all + GlobalSize(mem), [](uint8_t b) { return b == 0; }));
    GlobalUnlock(mem);
    GlobalFree(mem);

    struct Case {
        WORD bits;
        DWORD header;
        LONG height;
        DWORD entries;
        SIZE_T size;
    };
    // ~0u asks for the standard table: 2, 16 or 256 entries at 1, 4 or 8 bits, none at 24. An
    // entry takes 4 bytes after a 40-byte header and 3 after a 12-byte one, so 256 entries take
    // 1024 or 768. A row of 3 pixels takes 12 bytes at 24 bits (9 padded) and 4 at the lower
    // depths.
    const Case cases[] = {
        {4, 40, 3, ~0u, 40 + 16 * 4 + 4 * 3}, {8, 40, -3, ~0u, 40 + 1024 + 4 * 3},
        {24, 40, 3, ~0u, 40 + 12 * 3},        {8, 40, 3, 5, 40 + 20 + 4 * 3},
        {24, 40, 3, 256, 40 + 1024 + 12 * 3}, {1, 12, 3, ~0u, 12 + 6 + 4 * 3},
        {8, 12, 3, ~0u, 12 + 768 + 4 * 3},    {24, 12, 3, ~0u, 12 + 12 * 3},
    };
    for (const Case& c : cases) {
        PackedDibFormat g;
        g.width = 3;
        g.height = c.height;
        g.bitCount = c.bits;
        g.headerSize = c.header;
        g.colorEntries = c.entries;
        EXPECT_EQ(PackedDibSize(g), c.size) << c.bits << " " << c.header;
        HGLOBAL m = CreatePackedDib(g);
        PackedDib d;
        ASSERT_TRUE(LockPackedDib(m, DIB_RGB_COLORS, &d));
        EXPECT_EQ(d.layout.headerSize, c.header);
        EXPECT_EQ(d.layout.topDown, c.height < 0 ? TRUE : FALSE);
        // No spare bytes are asked for here, so the rows end exactly where the block does.
        EXPECT_EQ(d.layout.bitsOffset + d.layout.imageBytes, c.size);
        GlobalUnlock(m);
        GlobalFree(m);
    }
}

TEST(PackedDib, FormatsThatAreRefused) {
    // Starts from a 4 x 4, 8-bit format and lets the callback change it, so a size of 0 is down to
    // that change.
    auto size = [](void (*change)(PackedDibFormat&)) {
        PackedDibFormat f;
        f.width = 4;
        f.height = 4;
        f.bitCount = 8;
        change(f);
        return PackedDibSize(f);
    };
    EXPECT_EQ(size([](PackedDibFormat& f) { f.bitCount = 2; }), 0u);
    EXPECT_EQ(size([](PackedDibFormat& f) { f.width = 0; }), 0u);
    EXPECT_EQ(size([](PackedDibFormat& f) { f.height = 0; }), 0u);
    EXPECT_EQ(size([](PackedDibFormat& f) { f.headerSize = 108; }), 0u);
    EXPECT_EQ(size([](PackedDibFormat& f) { f.colorEntries = 257; }), 0u);
    // 50000 x 50000 bytes is 2,500,000,000, more than a signed 32-bit value holds.
    EXPECT_EQ(size([](PackedDibFormat& f) { f.width = f.height = 50000; }), 0u);
    // A core header has no count (the standard table only) and no top-down
    // rows, and 16-bit sizes.
    EXPECT_EQ(size([](PackedDibFormat& f) { f.headerSize = 12, f.colorEntries = 2; }), 0u);
    EXPECT_EQ(size([](PackedDibFormat& f) { f.headerSize = 12, f.height = -4; }), 0u);
    // 70000 would wrap to 4464 in 16 bits.
    EXPECT_EQ(size([](PackedDibFormat& f) { f.headerSize = 12, f.width = 70000; }), 0u);
    PackedDibFormat f;
    f.width = -1;
    EXPECT_FALSE(CreatePackedDib(f));
}

// A block must hold its header, table and every row; a short block, a bad
// handle or a bad header is refused and left unlocked.
TEST(PackedDib, LockChecksTheBlock) {
    DibSpec spec{9, 5, 4, false, false, std::vector<COLORREF>(16, RGB(1, 2, 3)), {}};
    Dib dib = makeDib(spec, [](int x, int y) { return x + y; });
    // GHND zeroes the block, so one larger than the DIB ends in zeros, while a smaller one cuts
    // the DIB off after n bytes. It comes back unlocked, so that the lock count checked below
    // starts at zero.
    auto blockOf = [](const std::vector<uint8_t>& bytes, size_t n) {
        HGLOBAL m = GlobalAlloc(GHND, n);
        std::memcpy(GlobalLock(m), bytes.data(), std::min(n, bytes.size()));
        GlobalUnlock(m);
        return m;
    };
    const size_t full = dib.bytes.size();
    struct Case {
        size_t size;
        bool ok;
    };
    // The short sizes lack, in turn, the final byte of the rows, all the rows, the last table
    // byte, the last header byte, part of the leading size field, and everything. Padding counts
    // too: nine 4-bit pixels fill only 5 of a row's 8 bytes.
    for (const Case& c : {Case{full, true}, Case{full + 100, true}, Case{full - 1, false},
                          Case{dib.bitsOffset, false}, Case{40 + 16 * 4 - 1, false},
                          Case{39, false}, Case{3, false}, Case{0, false}}) {
        HGLOBAL m = blockOf(dib.bytes, c.size);
        PackedDib d;
        EXPECT_EQ(LockPackedDib(m, DIB_RGB_COLORS, &d), c.ok ? TRUE : FALSE) << c.size;
        // GlobalUnlock answers FALSE both when the count drops to zero and when the block was not
        // locked; only the last error tells the two apart, so it is cleared first.
        SetLastError(0);
        EXPECT_FALSE(GlobalUnlock(m));  // locked once when accepted, else not at all
        EXPECT_EQ(GetLastError(), c.ok ? NO_ERROR : ERROR_NOT_LOCKED);
        GlobalFree(m);
        EXPECT_FALSE(LockPackedDib(m, DIB_RGB_COLORS, &d));  // stale
    }
    // Palette indices take 2 bytes an entry: the same block holds more.
    HGLOBAL m = blockOf(dib.bytes, full - 16 * 2);
    PackedDib d;
    // Sixteen indices need 32 bytes instead of 64, so a block 32 bytes short is just big enough.
    // Only sizes matter here: the bytes copied still hold the colour table.
    EXPECT_TRUE(LockPackedDib(m, DIB_PAL_COLORS, &d));
    GlobalUnlock(m);
    GlobalFree(m);
}

// A band handed to the print engine with either header draws the same.
TEST(PackedDib, CoreAndInfoHeadersDrawTheSame) {
    for (WORD bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        std::vector<COLORREF> shown[2];
        for (DWORD header : {40u, 12u}) {
            PackedDibFormat f;
            f.width = 13;
            f.height = 4;
            f.bitCount = bits;
            f.headerSize = header;
            HGLOBAL m = CreatePackedDib(f);
            PackedDib d;
            ASSERT_TRUE(LockPackedDib(m, DIB_RGB_COLORS, &d));
            // The table begins right after the header, with bytes in the order blue, green, red.
            // Stepping by entryBytes gives both headers the same colours and leaves the fourth
            // byte of the longer entries zero. At 24 bits there is no table and the loop does
            // nothing.
            auto* table = reinterpret_cast<uint8_t*>(d.info) + header;
            const DWORD entryBytes = d.layout.entryBytes;
            for (DWORD i = 0; i < d.layout.colorEntries; ++i) {
                table[i * entryBytes] = uint8_t(i * 7);
                table[i * entryBytes + 1] = uint8_t(255 - i);
                table[i * entryBytes + 2] = uint8_t(i * 3);
            }
            auto* px = static_cast<uint8_t*>(d.bits);
            for (SIZE_T i = 0; i < d.layout.imageBytes; ++i) px[i] = uint8_t(i * 37 + 11);
            OwnedDc screen(CreateScreenDC(26, 8, 24, 1));
            // The image is drawn at twice its size; the answer counts the 4 source rows, not the 8
            // drawn.
            EXPECT_EQ(StretchDIBits(screen, 0, 0, 26, 8, 0, 0, d.layout.width, d.layout.height,
                                    d.bits, d.info, DIB_RGB_COLORS, SRCCOPY),
                      4);
            // The comparison serves as the index: 0 for the 40-byte header, 1 for the 12-byte one.
            shown[header == 12] = readDc(screen, 26, 8);
            GlobalUnlock(m);
            GlobalFree(m);
        }
        EXPECT_EQ(shown[0], shown[1]);
    }
}

}  // namespace
