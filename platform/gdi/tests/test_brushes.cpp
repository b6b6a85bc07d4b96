// Brushes and pens as objects and as paint: hatches tiled from the brush
// origin, the background mode in their gaps, monochrome patterns in the
// text and background colours, their descriptions, and handles that name
// nothing.
#include <gtest/gtest.h>
#include <win/error.h>
#include <win/gdi.h>

#include "gditest.h"

namespace {

using namespace win;
using namespace gditest;

// kWhite serves a single check, the colour of the stock white pen; the other colours are kept
// distinct so that a pixel tells which source painted it: red the hatch, blue the background
// colour, green the untouched canvas.
constexpr COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 160, 0);

// The cells of the hatches, one byte a row, bit 7 leftmost.
constexpr uint8_t kCells[6][8] = {{0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00},
                                  {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},
                                  {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},
                                  {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
                                  {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08},
                                  {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}};

// The double modulo folds negative coordinates into 0..7, because % keeps the sign of its left
// operand: x = -3 gives -3 + 8 = 5, which is bit 2. The test with a moved origin passes x - 3 and
// y - 3 and depends on this.
bool cellBit(int hatch, int x, int y) {
    return (kCells[hatch][((y % 8) + 8) % 8] >> (7 - ((x % 8) + 8) % 8)) & 1;
}

// A 20 x 18 canvas of green with a hatch brush's rectangle over it.
std::vector<COLORREF> hatched(int hatch, int bkMode, POINT origin) {
    Canvas c(20, 18);
    fill(c, 0, 0, 20, 18, kGreen);
    Owned<HBRUSH> brush(CreateHatchBrush(hatch, kRed));
    // The null pen leaves the outline out, so the brush alone colours the canvas. Both selections
    // are declared after the brush, so they are destroyed before its owner is.
    Selected b(c, brush.h), p(c, GetStockObject(NULL_PEN));
    SetBkColor(c, kBlue);
    SetBkMode(c, bkMode);
    SetBrushOrgEx(c, origin.x, origin.y, nullptr);
    // With a null pen GDI fills a rectangle one pixel short on the right and at the bottom, so 21
    // x 19 covers the 20 x 18 canvas exactly.
    Rectangle(c, 0, 0, 21, 19);
    return c.pixels();
}

TEST(Hatches, TileTheirCellsFromTheBrushOrigin) {
    // The hatch styles run from 0 to 5 and index kCells directly, so the rows of that table must
    // stay in the order of the constants.
    for (int hatch = HS_HORIZONTAL; hatch <= HS_DIAGCROSS; ++hatch) {
        SCOPED_TRACE(hatch);
        const std::vector<COLORREF> px = hatched(hatch, OPAQUE, {0, 0});
        // Neither 20 nor 18 is a multiple of 8, so the check covers two whole cells each way and a
        // cut one at the right and bottom edges.
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(px[size_t(y * 20 + x)], cellBit(hatch, x, y) ? kRed : kBlue)
                    << x << "," << y;
        // Moving the origin by a multiple of 8 on either axis, negative too, must give the same
        // picture, since the pattern repeats every 8 pixels.
        EXPECT_EQ(hatched(hatch, OPAQUE, {8, -16}), px);  // a whole cell away
        // From origin (3, 3), pixel (0, 0) shows cell position (-3, -3), which wraps to (5, 5).
        // For hatch 2 that is row 0x04, bit 2, so the pixel is red.
        const std::vector<COLORREF> moved = hatched(hatch, OPAQUE, {3, 3});
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(moved[size_t(y * 20 + x)], cellBit(hatch, x - 3, y - 3) ? kRed : kBlue);
        // Transparent: the gaps keep the destination.
        const std::vector<COLORREF> clear = hatched(hatch, TRANSPARENT, {0, 0});
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(clear[size_t(y * 20 + x)], cellBit(hatch, x, y) ? kRed : kGreen);
    }
    // 6 and -1 are the values next to either end of the valid range 0 to 5.
    EXPECT_FALSE(CreateHatchBrush(6, kRed));
    EXPECT_FALSE(CreateHatchBrush(-1, kRed));
}

TEST(Patterns, MonochromePatternsTakeTheTextAndBackgroundColours) {
    // The 8 x 8 pattern bitmap as a drawing port makes it: CreateBitmap,
    // then SetBitmapBits of eight rows padded to 16 bits.
    Owned<HBITMAP> bm(CreateBitmap(8, 8, 1, 1, nullptr));
    // Each row takes two bytes: the even one holds the eight pixels and the odd one is padding
    // that stays zero.
    uint8_t rows[16] = {};
    // The rows are 0xF0, 0x78, 0x3C and 0x1E, then the same four again, so a pattern shifted
    // sideways or by one row would show.
    for (int y = 0; y < 8; ++y) rows[2 * y] = uint8_t(0xF0 >> (y & 3));
    ASSERT_EQ(SetBitmapBits(bm, 16, rows), 16);
    Owned<HBRUSH> brush(CreatePatternBrush(bm));
    LOGBRUSH lb{};
    ASSERT_EQ(GetObject(brush.h, sizeof lb, &lb), int(sizeof lb));
    EXPECT_EQ(lb.lbStyle, BS_PATTERN);
    // For a pattern brush lbHatch carries the bitmap handle, and the brush must report the very
    // handle it was made from.
    EXPECT_EQ(lb.lbHatch, bm.h.value);
    Canvas c(16, 8);
    Selected b(c, brush.h);
    SetTextColor(c, kRed);
    SetBkColor(c, kBlue);
    SetBkMode(c, TRANSPARENT);  // patterns do not care
    PatBlt(c, 0, 0, 16, 8, PATCOPY);
    const std::vector<COLORREF> px = c.pixels();
    // A set bit takes the background colour and a clear bit the text colour. Row 0 is 0xF0, so
    // columns 0 to 3 are blue and 4 to 7 red, and x % 8 repeats this for the second tile.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(px[size_t(y * 16 + x)], (rows[2 * y] >> (7 - x % 8)) & 1 ? kBlue : kRed);
    // Made again through CreateBrushIndirect.
    const LOGBRUSH indirect{BS_PATTERN, 0, bm.h.value};
    Owned<HBRUSH> again(CreateBrushIndirect(&indirect));
    ASSERT_TRUE(again.h);
    SelectObject(c, again.h);
    PatBlt(c, 0, 0, 16, 8, PATCOPY);
    EXPECT_EQ(c.pixels(), px);
    // `again` was declared last and is destroyed first, while the canvas still lives. Selecting
    // the first brush releases it, because a brush that is selected in a DC cannot be deleted.
    SelectObject(c, brush.h);
}

TEST(Objects, DescribeThemselves) {
    Owned<HPEN> pen(CreatePen(PS_DASHDOT, -3, RGB(1, 2, 3)));
    LOGPEN lp{};
    // With no buffer GetObject answers the size it would need.
    EXPECT_EQ(GetObject(pen.h, 0, nullptr), int(sizeof(LOGPEN)));
    ASSERT_EQ(GetObject(pen.h, sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, PS_DASHDOT);
    // A negative width is stored as its magnitude, so -3 reads back as 3.
    EXPECT_EQ(lp.lopnWidth.x, 3);
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
    const LOGPEN given{PS_INSIDEFRAME, {6, 0}, kRed};
    Owned<HPEN> framed(CreatePenIndirect(&given));
    ASSERT_EQ(GetObject(framed.h, sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, PS_INSIDEFRAME);
    EXPECT_EQ(lp.lopnWidth.x, 6);
    // Style 7 is one past PS_INSIDEFRAME, the last style CreatePen takes here.
    EXPECT_FALSE(CreatePen(7, 1, 0));
    EXPECT_FALSE(CreatePenIndirect(nullptr));

    // Each case pairs a description with whether a brush comes of it. The refused ones have a
    // hatch above 5, a pattern handle that names no bitmap, and style 7.
    struct Case {
        LOGBRUSH in;
        bool made;
    } cases[] = {{{BS_SOLID, kRed, 0}, true},           {{BS_NULL, 0, 0}, true},
                 {{BS_HATCHED, kBlue, HS_CROSS}, true}, {{BS_HATCHED, kBlue, 9}, false},
                 {{BS_PATTERN, 0, 0x12345678u}, false}, {{7, 0, 0}, false}};
    for (const Case& c : cases) {
        Owned<HBRUSH> b(CreateBrushIndirect(&c.in));
        ASSERT_EQ(bool(b.h), c.made) << c.in.lbStyle;
        if (!c.made) continue;
        LOGBRUSH out{};
        ASSERT_EQ(GetObject(b.h, sizeof out, &out), int(sizeof out));
        EXPECT_EQ(out.lbStyle, c.in.lbStyle);
        // A null brush paints nothing, so its colour is left out of the comparison.
        if (c.in.lbStyle != BS_NULL) {
            EXPECT_EQ(out.lbColor, c.in.lbColor);
        }
        EXPECT_EQ(out.lbHatch, c.in.lbHatch);
    }
    LOGFONTA lf{};
    ASSERT_EQ(GetObject(GetStockObject(SYSTEM_FONT), sizeof lf, &lf), int(sizeof lf));
    EXPECT_STREQ(lf.lfFaceName, "System");
    EXPECT_EQ(lf.lfWeight, 700);
    LOGPEN stock{};
    GetObject(GetStockObject(NULL_PEN), sizeof stock, &stock);
    EXPECT_EQ(stock.lopnStyle, PS_NULL);
    GetObject(GetStockObject(WHITE_PEN), sizeof stock, &stock);
    EXPECT_EQ(stock.lopnColor, kWhite);
    LOGBRUSH hollow{};
    GetObject(GetStockObject(NULL_BRUSH), sizeof hollow, &hollow);
    EXPECT_EQ(hollow.lbStyle, BS_NULL);
    EXPECT_TRUE(UnrealizeObject(GetStockObject(GRAY_BRUSH)));
    EXPECT_TRUE(UnrealizeObject(GetStockObject(DEFAULT_PALETTE)));
    // Brushes and palettes are accepted by UnrealizeObject, while a pen is refused.
    EXPECT_FALSE(UnrealizeObject(pen.h));
}

TEST(Objects, SelectedPensStayAndStaleHandlesAreRefused) {
    Canvas c(4, 4);
    // These are raw handles without owners, because the test deletes them itself and checks when
    // that is refused and when it works.
    HPEN pen = CreatePen(PS_SOLID, 0, kRed);
    HBRUSH brush = CreateHatchBrush(HS_CROSS, kRed);
    HRGN region = CreateRectRgn(0, 0, 2, 2);
    EXPECT_EQ(SelectObject(c, pen), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(c, brush), GetStockObject(WHITE_BRUSH));
    // Selecting a region answers its complexity and not an earlier handle, so there is nothing to
    // put back afterwards.
    EXPECT_EQ(SelectObject(c, region), HGDIOBJ(SIMPLEREGION));  // a copy: the region is free
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(region));
    MoveToEx(c, 0, 0, nullptr);
    // The line spans x 0 to 3, but the clip region ends before x = 2, so pixel 1 is painted and
    // pixel 3 keeps the white.
    LineTo(c, 4, 0);
    EXPECT_EQ(c.at(1, 0), kRed);  // the deleted region's clip stays
    EXPECT_EQ(c.at(3, 0), kWhite);
    // A state saved with the pen holds it too.
    EXPECT_EQ(SaveDC(c), 1);
    SelectObject(c, GetStockObject(BLACK_PEN));
    SelectObject(c, GetStockObject(WHITE_BRUSH));
    // The current pen is the stock one by now; the saved state alone still holds this pen and
    // blocks the deletion.
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_TRUE(RestoreDC(c, -1));
    // RestoreDC has selected the pen and the brush again, so both must be replaced once more
    // before they can be deleted.
    SelectObject(c, GetStockObject(BLACK_PEN));
    SelectObject(c, GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(brush));
    for (HGDIOBJ stale : {HGDIOBJ(pen), HGDIOBJ(brush), HGDIOBJ(region), HGDIOBJ(HPEN(0x4C000001u)),
                          HGDIOBJ(HRGN(0x58000005u)), HGDIOBJ(HFONT(0x54000401u))}) {
        // Clearing the error first keeps a value left by the previous handle from satisfying the
        // check below.
        SetLastError(0);
        EXPECT_FALSE(SelectObject(c, stale));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(DeleteObject(stale));
        EXPECT_EQ(GetObject(stale, 64, nullptr), 0);
    }
    RECT box;
    EXPECT_EQ(GetRgnBox(region, &box), RGN_ERROR);
    EXPECT_EQ(SelectClipRgn(c, region), RGN_ERROR);
    EXPECT_FALSE(PaintRgn(c, region));
    // The destination and both sources are the same deleted region, so the call has no valid
    // handle to work with.
    EXPECT_EQ(CombineRgn(region, region, region, RGN_OR), RGN_ERROR);
}

}  // namespace
