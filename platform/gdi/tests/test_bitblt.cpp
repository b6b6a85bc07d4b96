// Block transfers: every raster operation against a per-pixel model, the
// monochrome and colour conversions, overlap and clipping.
#include <gtest/gtest.h>
#include <win/gdi.h>

#include <random>

#include "gditest.h"

namespace {

using namespace win;
using namespace gditest;

// The ternary function of code f on every bit of p, s and d.
uint32_t model(uint8_t f, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t r = 0;
    for (int bit = 0; bit < 24; ++bit) {
        // The three bits form a number k from 0 to 7, and bit k of f is the result. Code 0xCC has
        // bits 2, 3, 6 and 7 set, exactly the k whose source bit is 1, so it copies the source.
        int k = int((p >> bit) & 1) * 4 + int((s >> bit) & 1) * 2 + int((d >> bit) & 1);
        r |= uint32_t((f >> k) & 1) << bit;
    }
    return r;
}

// Neither side is a multiple of the tile, so the pattern is also cut off mid-tile, and a
// monochrome row of 21 pixels ends inside a byte.
constexpr int kW = 21, kH = 13, kTile = 8;

// A bitmap of random pixels (colours, or black and white when mono) and its
// pixels as COLORREFs.
struct Random {
    Owned<HBITMAP> bitmap;
    std::vector<COLORREF> pixels;
};

Random randomBitmap(HDC like, int w, int h, bool mono, std::mt19937& rng) {
    DibSpec spec;
    spec.width = w;
    spec.height = h;
    spec.bitCount = mono ? 1 : 24;
    if (mono) spec.colours = {RGB(0, 0, 0), RGB(255, 255, 255)};
    Dib dib = makeDib(spec, [&](int, int) { return mono ? rng() & 1 : rng() & 0xFFFFFF; });
    // A bitmap compatible with the 24-bit screen would be a colour one, so the monochrome case
    // asks for one bit a pixel explicitly.
    Random r{Owned<HBITMAP>(mono ? CreateBitmap(w, h, 1, 1, nullptr)
                                 : CreateCompatibleBitmap(like, w, h)),
             {}};
    EXPECT_EQ(SetDIBits(nullptr, r.bitmap, 0, UINT(h), dib.bits(), dib.info(), DIB_RGB_COLORS), h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t v = dibValue(dib, x, y);
            // A monochrome DIB yields the index 0 or 1. Widening it to black or white makes all 24
            // bits equal, so the same model serves both kinds.
            r.pixels.push_back(mono ? (v ? RGB(255, 255, 255) : RGB(0, 0, 0)) : v);
        }
    }
    return r;
}

void everyCodeMatchesTheModel(bool mono) {
    // Fixed seeds, so a failing code and pixel come back the same on the next run.
    std::mt19937 rng(mono ? 7 : 3);
    OwnedDc screen(CreateScreenDC(64, 64, 24, 1));
    Random dst = randomBitmap(screen, kW, kH, mono, rng);
    Random src = randomBitmap(screen, kW, kH, mono, rng);
    Random pat = randomBitmap(screen, kTile, kTile, mono, rng);
    Owned<HBRUSH> brush(CreatePatternBrush(pat.bitmap));
    OwnedDc dstDc(CreateCompatibleDC(screen)), srcDc(CreateCompatibleDC(screen));
    SelectObject(srcDc, src.bitmap.h);
    SelectObject(dstDc, brush.h);
    Owned<HBITMAP> work(mono ? CreateBitmap(kW, kH, 1, 1, nullptr)
                             : CreateCompatibleBitmap(screen, kW, kH));
    OwnedDc saved(CreateCompatibleDC(screen));
    SelectObject(saved, dst.bitmap.h);
    SelectObject(dstDc, work.h);
    for (int f = 0; f < 256; ++f) {
        // Every code must start from the same destination, since the previous one has overwritten
        // the work bitmap.
        ASSERT_TRUE(BitBlt(dstDc, 0, 0, kW, kH, saved, 0, 0, SRCCOPY));
        // The low word of the code does not matter.
        DWORD rop = DWORD(f) << 16 | (rng() & 0xFFFF);
        ASSERT_TRUE(BitBlt(dstDc, 0, 0, kW, kH, srcDc, 0, 0, rop));
        SelectObject(dstDc, dst.bitmap.h);  // read the work bitmap unselected
        SelectObject(dstDc, work.h);
        std::vector<COLORREF> got = readBitmap(work);
        for (int i = 0; i < kW * kH; ++i) {
            int x = i % kW, y = i / kW;
            // The tile repeats from the surface's origin: pixel (9, 10) takes tile pixel (1, 2),
            // index 2 * 8 + 1 = 17.
            COLORREF p = pat.pixels[size_t(y % kTile) * kTile + x % kTile];
            ASSERT_EQ(got[size_t(i)],
                      model(uint8_t(f), p, src.pixels[size_t(i)], dst.pixels[size_t(i)]))
                << "code " << std::hex << f << " pixel " << std::dec << x << "," << y;
        }
    }
}

TEST(Rop3, EveryCodeMatchesTheModelOnColour) {
    everyCodeMatchesTheModel(false);
}

TEST(Rop3, EveryCodeMatchesTheModelOnMonochrome) {
    everyCodeMatchesTheModel(true);
}

// A monochrome source reaches a colour surface through the destination's
// text (black) and background (white) colours; a colour source reaches a
// monochrome one as white where it equals the source's background colour.
TEST(Conversion, MonochromeAndColourThroughTextAndBackground) {
    OwnedDc screen(CreateScreenDC(8, 2, 24, 1));
    const uint8_t monoRows[2][2] = {{0xA5, 0}, {0x0F, 0}};  // 16-bit rows, 1 white
    Owned<HBITMAP> mono(CreateBitmap(8, 2, 1, 1, monoRows));
    OwnedDc monoDc(CreateCompatibleDC(screen));
    SelectObject(monoDc, mono.h);
    SetTextColor(monoDc, RGB(9, 9, 9));  // the source's colours do not count
    SetBkColor(monoDc, RGB(8, 8, 8));
    SetTextColor(screen, RGB(200, 0, 0));
    SetBkColor(screen, RGB(0, 0, 200));
    ASSERT_TRUE(BitBlt(screen, 0, 0, 8, 2, monoDc, 0, 0, SRCCOPY));
    const std::vector<Legend> legend = {{'t', RGB(200, 0, 0)},  {'b', RGB(0, 0, 200)},
                                        {'#', RGB(0, 0, 0)},    {'.', RGB(255, 255, 255)},
                                        {'c', RGB(10, 20, 30)}, {'d', RGB(10, 20, 31)}};
    // 0xA5 is 10100101 with the leftmost pixel in the high bit. A 1 takes the blue background and
    // a 0 the red text colour, which gives btbttbtb.
    EXPECT_EQ(showRaster(readDc(screen, 8, 2), 8, legend), "btbttbtb\nttttbbbb\n");

    // Colour to monochrome: the source's background colour decides.
    fill(screen, 0, 0, 8, 2, RGB(10, 20, 31));
    // The two colours differ by one step of blue, so the conversion passes only if it compares
    // exactly and not by nearness.
    fill(screen, 2, 0, 3, 2, RGB(10, 20, 30));
    SetBkColor(screen, RGB(10, 20, 30));
    SetBkColor(monoDc, RGB(10, 20, 31));  // the destination's does not count
    ASSERT_TRUE(BitBlt(monoDc, 0, 0, 8, 2, screen, 0, 0, SRCCOPY));
    // Columns 2 to 4 equal the source's background colour and turn white; the rest turn black.
    EXPECT_EQ(showRaster(readBitmap(mono), 8, legend), "##...###\n##...###\n");
}

TEST(Conversion, MonochromePatternTakesTheDestinationColours) {
    OwnedDc screen(CreateScreenDC(4, 2, 24, 1));
    const uint8_t rows[2][2] = {{0x50, 0}, {0xA0, 0}};  // .#.# / #.#. as 0101, 1010
    Owned<HBITMAP> tile(CreateBitmap(4, 2, 1, 1, rows));
    Owned<HBRUSH> brush(CreatePatternBrush(tile));
    ASSERT_TRUE(DeleteObject(tile.h));  // the brush keeps a copy
    // Cleared so that the owner does not delete the handle a second time.
    tile.h = nullptr;
    SelectObject(screen, brush.h);
    SetTextColor(screen, RGB(1, 2, 3));
    SetBkColor(screen, RGB(4, 5, 6));
    // PATCOPY uses no source, so a null source DC is accepted.
    ASSERT_TRUE(BitBlt(screen, 0, 0, 4, 2, nullptr, 0, 0, PATCOPY));
    const std::vector<Legend> legend = {{'t', RGB(1, 2, 3)}, {'b', RGB(4, 5, 6)}};
    EXPECT_EQ(showRaster(readDc(screen, 4, 2), 4, legend), "tbtb\nbtbt\n");
    // Locals are destroyed in reverse order, so the brush goes before the screen DC and must no
    // longer be selected by then.
    SelectObject(screen, GetStockObject(WHITE_BRUSH));
}

TEST(BitBlt, OverlappingRectanglesReadTheSourceFirst) {
    OwnedDc screen(CreateScreenDC(6, 4, 24, 1));
    DibSpec spec{6, 4, 24, true, false, {}, {}};
    // Every pixel gets its own colour, so one fetched from the wrong place shows up.
    Dib dib = makeDib(spec, [](int x, int y) { return RGB(x * 40, y * 60, 7); });
    ASSERT_EQ(
        SetDIBitsToDevice(screen, 0, 0, 6, 4, 0, 0, 0, 4, dib.bits(), dib.info(), DIB_RGB_COLORS),
        4);
    // Moving down and right is only correct in place if the copy runs from the end, moving up and
    // left only if it runs from the start. Testing both catches a fixed copying order.
    for (int dir : {1, -1}) {
        OwnedDc copy(CreateScreenDC(6, 4, 24, 1));
        ASSERT_TRUE(BitBlt(copy, 0, 0, 6, 4, screen, 0, 0, SRCCOPY));
        std::vector<COLORREF> before = readDc(copy, 6, 4);
        ASSERT_TRUE(BitBlt(copy, dir, dir, 6, 4, copy, 0, 0, SRCCOPY));
        std::vector<COLORREF> after = readDc(copy, 6, 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 6; ++x) {
                int sx = x - dir, sy = y - dir;
                bool moved = sx >= 0 && sx < 6 && sy >= 0 && sy < 4;
                // Pixels whose source falls outside the surface keep their old value. With dir 1,
                // (3, 2) takes the old (2, 1), index 8, while (0, 0) would need (-1, -1) and
                // stays.
                COLORREF want = moved ? before[size_t(sy) * 6 + sx] : before[size_t(y) * 6 + x];
                EXPECT_EQ(after[size_t(y) * 6 + x], want) << dir << ": " << x << "," << y;
            }
        }
    }
}

TEST(BitBlt, ClipsToBothSurfaces) {
    OwnedDc screen(CreateScreenDC(5, 5, 24, 1));
    OwnedDc mem(CreateCompatibleDC(screen));
    Owned<HBITMAP> bm(CreateCompatibleBitmap(screen, 3, 3));  // black
    SelectObject(mem, bm.h);
    // Source partly outside its bitmap, destination partly outside the screen.
    ASSERT_TRUE(BitBlt(screen, -1, 3, 4, 4, mem, -2, 0, SRCCOPY));
    const std::vector<Legend> legend = {{'#', RGB(0, 0, 0)}, {'.', RGB(255, 255, 255)}};
    // Destination column x reads source column x - 1. The 3-pixel source allows columns 1 to 3 and
    // the destination rectangle ends at 2, so 1 and 2 turn black. Of rows 3 to 6 only 3 and 4 are
    // on the screen.
    EXPECT_EQ(showRaster(readDc(screen, 5, 5), 5, legend), ".....\n.....\n.....\n.##..\n.##..\n");
    // A rectangle wholly off the surface, or one of zero width, still counts as success.
    ASSERT_TRUE(BitBlt(screen, 1000, 1000, 5, 5, mem, 0, 0, SRCCOPY));
    ASSERT_TRUE(BitBlt(screen, 0, 0, 0, 5, mem, 0, 0, SRCCOPY));
}

TEST(BitBlt, SourceIsNeededOnlyByCodesThatUseIt) {
    OwnedDc screen(CreateScreenDC(4, 4, 24, 1));
    HDC gone = CreateCompatibleDC(screen);
    // Leaves a handle that is not null but no longer names a DC, a second kind of missing source
    // besides nullptr.
    DeleteDC(gone);
    EXPECT_FALSE(BitBlt(screen, 0, 0, 4, 4, nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(screen, 0, 0, 4, 4, gone, 0, 0, SRCAND));
    EXPECT_TRUE(BitBlt(screen, 0, 0, 4, 4, nullptr, 0, 0, BLACKNESS));
    // Runs on the surface BLACKNESS has just blackened, so inverting the left two columns makes
    // them white and leaves the right two black.
    EXPECT_TRUE(BitBlt(screen, 0, 0, 2, 4, gone, 0, 0, DSTINVERT));
    const std::vector<Legend> legend = {{'#', RGB(0, 0, 0)}, {'.', RGB(255, 255, 255)}};
    EXPECT_EQ(showRaster(readDc(screen, 4, 4), 4, legend), "..##\n..##\n..##\n..##\n");
}

}  // namespace
