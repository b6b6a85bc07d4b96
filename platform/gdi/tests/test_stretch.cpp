// Stretching DIBs: the four stretch modes when shrinking, enlarging,
// mirroring, the lower-left source origin and raster operations.
#include <gtest/gtest.h>
#include <win/gdi.h>

#include <random>

#include "gditest.h"

namespace {

using namespace win;
using namespace gditest;

const std::vector<Legend> kLegend = {{'#', RGB(0, 0, 0)},   {'.', RGB(255, 255, 255)},
                                     {'r', RGB(255, 0, 0)}, {'c', RGB(0, 255, 255)},
                                     {'x', RGB(0, 0, 255)}, {'g', RGB(128, 128, 128)}};

// A 24-bit top-down DIB of a raster.
Dib dibOf(const std::vector<std::string>& rows) {
    const int w = int(rows[0].size()), h = int(rows.size());
    std::vector<COLORREF> px = raster(rows, kLegend);
    DibSpec spec{w, h, 24, true, false, {}, {}};
    return makeDib(spec, [&](int x, int y) { return px[size_t(y) * w + x]; });
}

std::string stretch(const Dib& dib, int mode, int w, int h, int xs, int ys, int ws, int hs,
                    DWORD rop = SRCCOPY) {
    OwnedDc screen(CreateScreenDC(w < 0 ? -w : w, h < 0 ? -h : h, 24, 1));
    EXPECT_EQ(SetStretchBltMode(screen, mode), BLACKONWHITE);
    int x0 = w < 0 ? -w : 0, y0 = h < 0 ? -h : 0;
    EXPECT_NE(StretchDIBits(screen, x0, y0, w, h, xs, ys, ws, hs, dib.bits(), dib.info(),
                            DIB_RGB_COLORS, rop),
              0);
    return showRaster(readDc(screen, w < 0 ? -w : w, h < 0 ? -h : h), w < 0 ? -w : w, kLegend);
}

// Each 2 x 2 block of the source falls on one pixel.
TEST(Stretch, ShrinkingMergesByTheMode) {
    Dib dib = dibOf({"#.rrrc..", "..rrcr.."});
    struct Case {
        int mode;
        const char* want;
    };
    const Case cases[] = {
        {BLACKONWHITE, "#r#.\n"},  // AND: red & cyan = black
        {WHITEONBLACK, ".r..\n"},  // OR: red | cyan = white
        {COLORONCOLOR, "#rr.\n"},  // the block's first pixel
    };
    for (const Case& c : cases) EXPECT_EQ(stretch(dib, c.mode, 4, 1, 0, 0, 8, 2), c.want) << c.mode;
    // Halftone: the average, (0 + 3 x 255) / 4 and (2 x 255) / 4 rounded.
    OwnedDc screen(CreateScreenDC(4, 1, 24, 1));
    SetStretchBltMode(screen, HALFTONE);
    StretchDIBits(screen, 0, 0, 4, 1, 0, 0, 8, 2, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(readDc(screen, 4, 1),
              (std::vector<COLORREF>{RGB(191, 191, 191), RGB(255, 0, 0), RGB(128, 128, 128),
                                     RGB(255, 255, 255)}));
}

TEST(Stretch, EnlargingRepeatsAndNegativeExtentsMirror) {
    Dib dib = dibOf({"#r", "cx"});
    EXPECT_EQ(stretch(dib, BLACKONWHITE, 6, 4, 0, 0, 2, 2), "###rrr\n###rrr\ncccxxx\ncccxxx\n");
    EXPECT_EQ(stretch(dib, BLACKONWHITE, -2, 2, 0, 0, 2, 2), "r#\nxc\n");
    EXPECT_EQ(stretch(dib, BLACKONWHITE, 2, -2, 0, 0, 2, 2), "cx\n#r\n");
    // A mirrored source and a mirrored destination cancel out.
    OwnedDc screen(CreateScreenDC(2, 2, 24, 1));
    EXPECT_NE(StretchDIBits(screen, 2, 0, -2, 2, 2, 0, -2, 2, dib.bits(), dib.info(),
                            DIB_RGB_COLORS, SRCCOPY),
              0);
    EXPECT_EQ(showRaster(readDc(screen, 2, 2), 2, kLegend), "#r\ncx\n");
}

TEST(Stretch, SourceRectangleOfABottomUpDibStartsAtTheBottom) {
    // Rows top down: #., r., c., x.; the bottom-up rectangle at y 1 of height
    // 2 holds the rows c and r.
    DibSpec spec{
        2,     4,
        8,     false,
        false, {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 255), RGB(0, 0, 255), RGB(255, 255, 255)},
        {}};
    Dib dib = makeDib(spec, [](int x, int y) { return x ? 4 : y; });
    EXPECT_EQ(stretch(dib, COLORONCOLOR, 2, 2, 0, 1, 2, 2), "r.\nc.\n");
    EXPECT_EQ(stretch(dib, COLORONCOLOR, 1, 4, 0, 0, 1, 4), "#\nr\nc\nx\n");
}

TEST(Stretch, RasterOperationsCombineWithTheDevice) {
    // The print engine prints overlapping images with AND.
    Dib dib = dibOf({"..##", "rrcc"});
    OwnedDc screen(CreateScreenDC(4, 2, 24, 1));
    fill(screen, 0, 0, 4, 2, RGB(255, 0, 0));
    EXPECT_EQ(StretchDIBits(screen, 0, 0, 4, 2, 0, 0, 4, 2, dib.bits(), dib.info(), DIB_RGB_COLORS,
                            SRCAND),
              2);
    EXPECT_EQ(showRaster(readDc(screen, 4, 2), 4, kLegend), "rr##\nrr##\n");
    // Codes without a source need no bits.
    EXPECT_EQ(StretchDIBits(screen, 0, 0, 2, 2, 0, 0, 4, 2, nullptr, dib.info(), DIB_RGB_COLORS,
                            WHITENESS),
              2);
    EXPECT_EQ(
        StretchDIBits(screen, 0, 0, 2, 2, 0, 0, 4, 2, nullptr, dib.info(), DIB_RGB_COLORS, SRCCOPY),
        0);
    EXPECT_EQ(showRaster(readDc(screen, 4, 2), 4, kLegend), "..##\n..##\n");
}

// A source rectangle reaching past the DIB draws only what lies inside it.
TEST(Stretch, SourceOutsideTheDibIsNotDrawn) {
    Dib dib = dibOf({"##", "##"});
    EXPECT_EQ(stretch(dib, COLORONCOLOR, 4, 4, -1, -1, 4, 4), "....\n.##.\n.##.\n....\n");
    EXPECT_EQ(stretch(dib, COLORONCOLOR, 2, 2, 5, 5, 2, 2), "..\n..\n");
}

// A scaled mapping mode makes BitBlt stretch: 100 units of 0.01 inch are 96
// pixels at 96 dots per inch (y grows upwards, so the source rectangle runs
// from its bottom edge up).
TEST(Stretch, BitBltStretchesWhenTheMappingsDiffer) {
    OwnedDc screen(CreateScreenDC(100, 100, 24, 1));
    OwnedDc mem(CreateCompatibleDC(screen));
    Owned<HBITMAP> bm(CreateCompatibleBitmap(screen, 100, 100));  // black
    HGDIOBJ old = SelectObject(mem, bm.h);
    SetMapMode(screen, MM_LOENGLISH);
    ASSERT_TRUE(BitBlt(screen, 0, 0, 100, -100, mem, 0, 100, SRCCOPY));
    SetMapMode(screen, MM_TEXT);
    std::vector<COLORREF> px = readDc(screen, 100, 100);
    EXPECT_EQ(px[95 * 100 + 95], RGB(0, 0, 0));
    EXPECT_EQ(px[96 * 100 + 95], RGB(255, 255, 255));
    EXPECT_EQ(px[95 * 100 + 96], RGB(255, 255, 255));
    SelectObject(mem, old);
}

// 1-bit DIBs are merged as bits; the same picture as an 8-bit DIB goes the
// general way. Both must agree for every mode, size and table.
TEST(Stretch, OneBitDibsMergeLikeDeeperOnes) {
    std::mt19937 rng(17);
    const int w = 83, h = 29;
    std::vector<uint32_t> bits(size_t(w) * h);
    for (uint32_t& b : bits) b = (rng() % 5) == 0;  // sparse ink, as on a page
    struct Size {
        int xs, ys, ws, hs, wd, hd;
    };
    const Size sizes[] = {{0, 0, 83, 29, 41, 14}, {0, 0, 82, 28, 41, 14}, {8, 0, 66, 29, 33, 29},
                          {3, 2, 70, 20, 30, 9},  {0, 0, 83, 29, 55, 19}, {5, 1, 40, 20, 67, 33},
                          {0, 0, 83, 29, -41, 14}};
    const std::vector<COLORREF> tables[] = {{RGB(0, 0, 0), RGB(255, 255, 255)},
                                            {RGB(255, 255, 255), RGB(0, 0, 0)},
                                            {RGB(255, 0, 0), RGB(0, 255, 255)}};
    for (const auto& table : tables) {
        DibSpec one{w, h, 1, false, false, table, {}};
        DibSpec eight{w, h, 8, false, false, table, {}};
        auto pixel = [&](int x, int y) { return bits[size_t(y) * w + x]; };
        Dib a = makeDib(one, pixel), b = makeDib(eight, pixel);
        for (int mode : {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR}) {
            for (const Size& s : sizes) {
                std::vector<COLORREF> got[2];
                for (int i = 0; i < 2; ++i) {
                    const Dib& d = i ? b : a;
                    OwnedDc screen(CreateScreenDC(70, 40, 24, 1));
                    SetStretchBltMode(screen, mode);
                    StretchDIBits(screen, s.wd < 0 ? -s.wd : 0, 0, s.wd, s.hd, s.xs, s.ys, s.ws,
                                  s.hs, d.bits(), d.info(), DIB_RGB_COLORS, SRCCOPY);
                    got[i] = readDc(screen, 70, 40);
                }
                ASSERT_EQ(got[0], got[1]) << "mode " << mode << " to " << s.wd << "x" << s.hd;
            }
        }
    }
}

}  // namespace
