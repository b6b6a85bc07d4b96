// Lines and shapes against rasters: the box rules, the null-pen rule, inside
// frames, end points, dash styles, arcs counter-clockwise, polygons, the
// fills of boxes, and drawings that XOR twice to nothing.
#include <gtest/gtest.h>
#include <win/error.h>
#include <win/gdi.h>

#include <cmath>

#include "gditest.h"

namespace {

using namespace win;
using namespace gditest;

// Draws lines, boxes, ellipses, arcs and polygons on small white canvases and checks the result
// pixel by pixel. A Drawing bundles a canvas with a black pen and a brush, so in most tests black
// marks the outline and grey the fill. After drawing, a test reads the surface back as a picture
// spelled in the letters of kLegend, as single pixels, or as the bounding box that inkBox finds.
// The mixing test instead compares whole surfaces with a patterned background taken before
// drawing.
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);
constexpr COLORREF kGrey = RGB(128, 128, 128), kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);
const std::vector<Legend> kLegend = {
    {'.', kWhite}, {'#', kBlack}, {'g', kGrey}, {'r', kRed}, {'b', kBlue}};

// A canvas with a pen and a brush selected.
struct Drawing : Canvas {
    // The order of these members matters. penSel and brushSel are built from pen.h and brush.h, so
    // the owners must come first, and on destruction the selections go before the handles they
    // refer to. The Canvas base outlives them all, which keeps dc valid throughout.
    Owned<HPEN> pen;
    Owned<HBRUSH> brush;
    Selected penSel, brushSel;
    Drawing(int w, int h, HPEN p, HBRUSH b)
        : Canvas(w, h), pen(p), brush(b), penSel(dc, pen.h), brushSel(dc, brush.h) {}
    // The pen colour is fixed to black here; a test that needs another pen passes its own handles
    // to the constructor above.
    Drawing(int w, int h, int penStyle = PS_SOLID, int penWidth = 1, COLORREF brushColour = kGrey)
        : Drawing(w, h, CreatePen(penStyle, penWidth, kBlack), CreateSolidBrush(brushColour)) {}
};

// A background that differs from pixel to pixel.
void scribble(HDC dc, int w, int h) {
    // The pattern depends on x and y alone, so two canvases of one size get identical pixels and
    // can be compared. Pixel (3, 4) gets red 111 + 44 = 155, green (15 + 284) & 0xFF = 43 and blue
    // 12.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPixel(dc, x, y,
                     RGB((x * 37 + y * 11) & 0xFF, (x * 5 + y * 71) & 0xFF, (x * y) & 0xFF));
}

// The box of the pixels that are not white: left, top, right, bottom
// (exclusive); all -1 when there are none.
RECT inkBox(const Canvas& c) {
    // A negative left doubles as the mark for "no ink found yet".
    RECT r{-1, -1, -1, -1};
    const std::vector<COLORREF> px = c.pixels();
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            // Pixels are stored row by row from the top. Ink drawn in white counts as background.
            if (px[size_t(y * c.width + x)] == kWhite) continue;
            // The first ink pixel has to seed the box; taking the minimum with -1 would pin left
            // and top at -1.
            if (r.left < 0) r = {x, y, x + 1, y + 1};
            r = {std::min<LONG>(r.left, x), std::min<LONG>(r.top, y),
                 std::max<LONG>(r.right, x + 1), std::max<LONG>(r.bottom, y + 1)};
        }
    }
    return r;
}

TEST(Rectangle, OutlinesItsBoxAndFillsInside) {
    Drawing d(24, 24);
    // Right and bottom are exclusive, so the outline runs through columns and rows 10 to 19.
    ASSERT_TRUE(Rectangle(d, 10, 10, 20, 20));
    const std::vector<COLORREF> px = d.pixels();
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            const bool in = x >= 10 && x <= 19 && y >= 10 && y <= 19;
            // This also holds for pixels outside the box, such as (10, 3), which is why the
            // expectation below asks for !in first.
            const bool edge = x == 10 || x == 19 || y == 10 || y == 19;
            EXPECT_EQ(px[size_t(y * 24 + x)], !in    ? kWhite
                                              : edge ? kBlack
                                                     : kGrey)
                << x << "," << y;
        }
    }
    Drawing small(8, 6);
    // Put in order, the corners give the box 1, 1, 6, 5: columns 1 to 5 and rows 1 to 4, five wide
    // and four high.
    Rectangle(small, 6, 5, 1, 1);  // corners in any order
    EXPECT_TRUE(small.shows(
        {"........", ".#####..", ".#ggg#..", ".#ggg#..", ".#####..", "........"}, kLegend));
}

TEST(Rectangle, WithTheNullPenFillsOnePixelLess) {
    Drawing d(24, 24, PS_NULL);
    // Without an outline the fill covers 10 to 18, so the exclusive right and bottom that inkBox
    // reports are 19 rather than 20.
    Rectangle(d, 10, 10, 20, 20);
    EXPECT_EQ(inkBox(d).right, 19);
    EXPECT_EQ(inkBox(d).bottom, 19);
    EXPECT_EQ(d.at(10, 10), kGrey);
    EXPECT_EQ(d.at(18, 18), kGrey);
    // One more on the right and at the bottom fills exactly the box.
    Drawing exact(24, 24, CreatePen(PS_SOLID, 1, kBlack), CreateSolidBrush(kGrey));
    SelectObject(exact, GetStockObject(NULL_PEN));
    // 21 less the one pixel lost to the null pen leaves an exclusive edge of 20, the same box that
    // a one-pixel pen fills with 10, 10, 20, 20.
    Rectangle(exact, 10, 10, 21, 21);
    const RECT box = inkBox(exact);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.right, 20);
    EXPECT_EQ(box.bottom, 20);
    // Selects the pen that was current when penSel was built, so the members unwind from the state
    // they set up.
    SelectObject(exact, exact.pen.h);
    Drawing small(7, 5, PS_NULL);
    // The fill covers columns 1 to 4 and rows 1 to 3.
    Rectangle(small, 1, 1, 6, 5);
    EXPECT_TRUE(small.shows({".......", ".gggg..", ".gggg..", ".gggg..", "......."}, kLegend));
}

TEST(Shapes, InsideFramePensStayInTheirBox) {
    // Both styles draw the same ellipse with the same width, so the pen's placement is what
    // differs.
    for (int style : {PS_INSIDEFRAME, PS_SOLID}) {
        Drawing d(40, 32, style, 5, kGrey);
        Ellipse(d, 5, 4, 31, 27);
        const RECT box = inkBox(d);
        if (style == PS_INSIDEFRAME) {
            EXPECT_EQ(box.left, 5);
            EXPECT_EQ(box.top, 4);
            EXPECT_EQ(box.right, 31);
            EXPECT_EQ(box.bottom, 27);
            // Column 18 is the middle of 5 .. 31, where the frame is crossed straight down: rows 4
            // to 8 are pen and row 9 is the first of the fill.
            EXPECT_EQ(d.at(18, 8), kBlack);  // the pen is five pixels wide
            EXPECT_EQ(d.at(18, 9), kGrey);
        } else {  // centred on the outline: two pixels outside
            // A width of 5 puts two pixels on either side of the outline: 5 - 2 = 3 and 31 + 2 =
            // 33. At the top the pen covers rows 2 to 6.
            EXPECT_EQ(box.left, 3);
            EXPECT_EQ(box.right, 33);
            EXPECT_EQ(d.at(18, 2), kBlack);
            EXPECT_EQ(d.at(18, 7), kGrey);
        }
        EXPECT_EQ(d.at(18, 15), kGrey);  // the inside is filled
    }
    Drawing r(20, 20, PS_INSIDEFRAME, 4, kGrey);
    Rectangle(r, 2, 3, 15, 17);
    const RECT box = inkBox(r);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.top, 3);
    EXPECT_EQ(box.right, 15);
    EXPECT_EQ(box.bottom, 17);
    // The frame takes columns 2 to 5 and rows 3 to 6, so (5, 6) is its innermost corner pixel and
    // (6, 7) the first pixel of the fill.
    EXPECT_EQ(r.at(5, 6), kBlack);
    EXPECT_EQ(r.at(6, 7), kGrey);
}

TEST(Lines, ExcludeTheirEndPoint) {
    Drawing d(8, 5);
    POINT old{};
    MoveToEx(d, 1, 1, &old);
    EXPECT_EQ(old.x, 0);
    // The line takes one pixel in each of the columns 1 to 5; the end point (6, 3) stays white.
    ASSERT_TRUE(LineTo(d, 6, 3));
    EXPECT_TRUE(d.shows({"........", ".##.....", "...##...", ".....#..", "........"}, kLegend));
    // MoveToEx hands back the position it replaces, which serves here to read it. That is the
    // line's end point although its pixel was not drawn.
    MoveToEx(d, 0, 0, &old);
    EXPECT_EQ(old.x, 6);  // LineTo moved the current position
    EXPECT_EQ(old.y, 3);
    // Polyline leaves the current position; a closed polygon has every
    // corner.
    Drawing p(10, 8);
    const POINT square[] = {{2, 2}, {8, 2}, {8, 6}, {2, 6}};
    // Three sides are drawn and the figure stays open: the last point (2, 6) is white and there is
    // no left side.
    Polyline(p, square, 4);
    EXPECT_TRUE(p.shows({"..........", "..........", "..#######.", "........#.", "........#.",
                         "........#.", "...######.", ".........."},
                        kLegend));
    // The white brush makes the fill look like the background, so the picture shows the outline
    // alone. The closing side from (2, 6) to (2, 2) draws the corner that the polyline left out.
    Drawing q(10, 8, PS_SOLID, 1, kWhite);
    Polygon(q, square, 4);
    EXPECT_TRUE(q.shows({"..........", "..........", "..#######.", "..#.....#.", "..#.....#.",
                         "..#.....#.", "..#######.", ".........."},
                        kLegend));
    // A polyline needs two points or more, and a missing point array is refused.
    EXPECT_FALSE(Polyline(p, square, 1));
    EXPECT_FALSE(Polygon(p, nullptr, 4));
}

TEST(Lines, OnePixelPensDrawTheirDashes) {
    // Each character stands for one pixel. The patterns repeat after 6 pixels (dots) or 24 (the
    // other broken styles), so 48 pixels hold whole repeats of them.
    struct Case {
        int style;
        const char* transparent;
    } cases[] = {
        {PS_DOT, "###...###...###...###...###...###...###...###..."},
        {PS_DASH, "##################......##################......"},
        {PS_DASHDOT, "#########......###......#########......###......"},
        {PS_DASHDOTDOT, "#########...###...###...#########...###...###..."},
        {PS_SOLID, "################################################"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Drawing d(48, 1, c.style);
        SetBkMode(d, TRANSPARENT);
        MoveToEx(d, 0, 0, nullptr);
        // The end is one past the last column, because the end point itself is not drawn.
        LineTo(d, 48, 0);
        EXPECT_TRUE(d.shows({c.transparent}, kLegend));
        // Opaque: the gaps take the background colour.
        Drawing o(48, 1, c.style);
        // The background mode is left as the DC starts with it, which is opaque.
        SetBkColor(o, kRed);
        MoveToEx(o, 0, 0, nullptr);
        LineTo(o, 48, 0);
        std::string opaque = c.transparent;
        for (char& ch : opaque) ch = ch == '.' ? 'r' : ch;
        EXPECT_TRUE(o.shows({opaque}, kLegend));
    }
    // Wider pens draw solid, whatever their style.
    Drawing wide(30, 9, PS_DASH, 3);
    MoveToEx(wide, 3, 4, nullptr);
    LineTo(wide, 26, 4);
    // Rows 3 and 5 are the outer rows of a three-pixel line about row 4. With the one-pixel dash
    // pattern of 18 on and 6 off, a gap would begin at column 21.
    for (int x = 3; x < 26; ++x) {
        EXPECT_EQ(wide.at(x, 3), kBlack) << x;
        EXPECT_EQ(wide.at(x, 5), kBlack) << x;
    }
    EXPECT_EQ(wide.at(15, 2), kWhite);
}

TEST(Polygons, FillThePixelsWhoseCentreIsInside) {
    Drawing t(8, 8, PS_NULL, 1, kBlack);
    const POINT triangle[] = {{0, 0}, {8, 0}, {0, 8}};
    // Pixel (x, y) has its centre at (x + 0.5, y + 0.5), inside when x + y + 1 < 8. Row 0
    // therefore fills columns 0 to 6; the centre of (7, 0) lies exactly on the slanted side and
    // stays out.
    Polygon(t, triangle, 3);
    EXPECT_TRUE(t.shows({"#######.", "######..", "#####...", "####....", "###.....", "##......",
                         "#.......", "........"},
                        kLegend));
    // Two overlapping squares: a hole where they overlap under ALTERNATE,
    // none under WINDING.
    const POINT squares[] = {{0, 0}, {6, 0}, {6, 4}, {0, 4}, {3, 1}, {9, 1}, {9, 3}, {3, 3}};
    // The counts split the point array: the first four points are one square, the next four the
    // other. Both run the same way round, so the overlap has winding number 2: even for ALTERNATE,
    // not zero for WINDING.
    const INT counts[] = {4, 4};
    Drawing a(10, 4, PS_NULL, 1, kBlack);
    PolyPolygon(a, squares, counts, 2);
    EXPECT_TRUE(a.shows({"######....", "###...###.", "###...###.", "######...."}, kLegend));
    Drawing w(10, 4, PS_NULL, 1, kBlack);
    // The answer is the previous mode, which shows that the canvas above was filled under
    // ALTERNATE by default.
    EXPECT_EQ(SetPolyFillMode(w, WINDING), ALTERNATE);
    PolyPolygon(w, squares, counts, 2);
    EXPECT_TRUE(w.shows({"######....", "#########.", "#########.", "######...."}, kLegend));
}

TEST(Arcs, RunCounterClockwiseFromTheStartRadial) {
    // From (right, top) to (left, bottom): the upper-left half.
    Drawing d(21, 21);
    ASSERT_TRUE(Arc(d, 0, 0, 21, 21, 21, 0, 0, 21));
    const std::vector<COLORREF> px = d.pixels();
    int drawn = 0;
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 21; ++x) {
            if (px[size_t(y * 21 + x)] != kBlack) continue;
            ++drawn;
            // The pixels whose centres lie on the diagonal between the two radials have x + y =
            // 20, so 21 leaves one pixel of slack for rounding.
            EXPECT_LE(x + y, 21) << x << "," << y;
        }
    }
    // Guards the loop above, which would pass without checking anything if no arc had been drawn.
    EXPECT_GT(drawn, 25);
    EXPECT_EQ(d.at(10, 0), kBlack);
    EXPECT_EQ(d.at(0, 10), kBlack);
    EXPECT_EQ(d.at(10, 20), kWhite);
    EXPECT_EQ(d.at(20, 10), kWhite);
    // The other way round: the lower-right half.
    Drawing e(21, 21);
    Arc(e, 0, 0, 21, 21, 0, 21, 21, 0);
    EXPECT_EQ(e.at(10, 20), kBlack);
    EXPECT_EQ(e.at(20, 10), kBlack);
    EXPECT_EQ(e.at(10, 0), kWhite);
    // Pie and chord of the upper-right quarter.
    Drawing pie(21, 21);
    // The start radial points right and the end radial up, so counter-clockwise sweeps the
    // upper-right quarter.
    Pie(pie, 0, 0, 21, 21, 21, 10, 10, 0);
    EXPECT_EQ(pie.at(14, 6), kGrey);
    EXPECT_EQ(pie.at(6, 14), kWhite);
    EXPECT_EQ(pie.at(10, 5), kBlack);  // the radial up from the centre
    Drawing chord(21, 21);
    // The chord runs roughly along y = x - 10. At column 16 it is at row 6, so (16, 4) lies on the
    // arc's side; at column 12 it is at row 2, so (12, 8) is cut off although a pie would fill it.
    Chord(chord, 0, 0, 21, 21, 21, 10, 10, 0);
    EXPECT_EQ(chord.at(16, 4), kGrey);
    EXPECT_EQ(chord.at(12, 8), kWhite);  // beyond the chord, towards the centre
}

TEST(Shapes, EllipsesAndRoundedRectanglesKeepToTheirBox) {
    Drawing e(10, 8);
    Ellipse(e, 1, 1, 9, 7);
    const RECT box = inkBox(e);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.top, 1);
    EXPECT_EQ(box.right, 9);
    EXPECT_EQ(box.bottom, 7);
    EXPECT_EQ(e.at(1, 1), kWhite);  // corners stay out
    EXPECT_EQ(e.at(5, 4), kGrey);
    Drawing r(22, 14);
    // The 8 x 8 corner ellipses round off four pixels at either end of a side, so (10, 1) and (1,
    // 7) lie on straight stretches.
    RoundRect(r, 1, 1, 21, 13, 8, 8);
    EXPECT_EQ(inkBox(r).left, 1);
    EXPECT_EQ(inkBox(r).right, 21);
    EXPECT_EQ(r.at(1, 1), kWhite);
    EXPECT_EQ(r.at(20, 12), kWhite);
    EXPECT_EQ(r.at(10, 1), kBlack);
    EXPECT_EQ(r.at(1, 7), kBlack);
    EXPECT_EQ(r.at(10, 7), kGrey);
}

TEST(Mixing, DrawingTwiceByXorRestoresEveryPixel) {
    const int w = 40, h = 30;
    Canvas back(w, h);
    scribble(back, w, h);
    // The reference for the blocks below; their canvases have the same size and get the same
    // scribble.
    const std::vector<COLORREF> before = back.pixels();
    {
        // A dotted one-pixel outline by R2_NOTXORPEN.
        Drawing d(w, h, PS_DOT, 1);
        scribble(d, w, h);
        SelectObject(d, GetStockObject(NULL_BRUSH));
        // The mode stores NOT (pen XOR pixel). With the black pen 0x3B becomes 0xC4, and the
        // second pass turns it back to 0x3B.
        SetROP2(d, R2_NOTXORPEN);
        Rectangle(d, 3, 2, 35, 27);
        // Without this check a call that drew nothing would pass the comparison that follows.
        EXPECT_NE(d.pixels(), before);
        Rectangle(d, 3, 2, 35, 27);
        EXPECT_EQ(d.pixels(), before);
        SelectObject(d, d.brush.h);
    }
    for (int width : {1, 2}) {
        // A filled ellipse by R2_XORPEN.
        Drawing d(w, h, PS_INSIDEFRAME, width, RGB(200, 100, 50));
        scribble(d, w, h);
        // Black is zero under XOR and leaves pixels as they are, so the visible change comes from
        // the brush.
        SetROP2(d, R2_XORPEN);
        Ellipse(d, 2, 3, 37, 26);
        EXPECT_NE(d.pixels(), before);
        Ellipse(d, 2, 3, 37, 26);
        EXPECT_EQ(d.pixels(), before) << width;
    }
    // Focus frames.
    Canvas f(w, h);
    scribble(f, w, h);
    const RECT r{4, 5, 30, 20};
    DrawFocusRect(f, &r);
    EXPECT_NE(f.pixels(), before);
    DrawFocusRect(f, &r);
    EXPECT_EQ(f.pixels(), before);
}

TEST(Fills, FocusFramesAreDottedAndFillsIgnoreTheMixMode) {
    Canvas f(8, 5);
    const RECT r{1, 1, 7, 5};
    // Inverting white gives black. With this box the inverted pixels of the frame are those where
    // x + y is even: (1, 1), (6, 2), (1, 3), (2, 4).
    ASSERT_TRUE(DrawFocusRect(f, &r));
    EXPECT_TRUE(f.shows({"........", ".#.#.#..", "......#.", ".#......", "..#.#.#."}, kLegend));
    Canvas c(6, 3);
    // Under this mode a shape would invert what lies below it; FillRect still has to give plain
    // red.
    SetROP2(c, R2_NOT);
    Owned<HBRUSH> red(CreateSolidBrush(kRed));
    const RECT box{1, 0, 4, 2};
    EXPECT_NE(FillRect(c, &box, red.h), 0);
    const RECT inv{2, 1, 6, 3};
    // The two boxes share pixels (2, 1) and (3, 1), where red inverts to cyan, the '\x01' of the
    // legend. Elsewhere white becomes black.
    EXPECT_TRUE(InvertRect(c, &inv));
    EXPECT_TRUE(c.shows({".rrr..", ".r\x01\x01##", "..####"},
                        {{'.', kWhite}, {'r', kRed}, {'#', kBlack}, {'\x01', RGB(0, 255, 255)}}));
    // An invalid brush handle and a missing rectangle both give 0.
    EXPECT_EQ(FillRect(c, &box, HBRUSH(0x12345678u)), 0);
    EXPECT_EQ(FillRect(c, nullptr, red.h), 0);
}

TEST(Fills, SetPixelAnswersTheDevicesColour) {
    Canvas c(4, 4);
    EXPECT_EQ(SetPixel(c, 1, 2, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(c.at(1, 2), RGB(1, 2, 3));
    // Column 4 is just outside a surface four pixels wide.
    EXPECT_EQ(SetPixel(c, 4, 0, kBlack), CLR_INVALID);
    Canvas mono(4, 4, 1);
    // On one bit per pixel the answer is the colour actually stored: 200 goes to white and 100 to
    // black.
    EXPECT_EQ(SetPixel(mono, 0, 0, RGB(200, 200, 200)), kWhite);
    EXPECT_EQ(SetPixel(mono, 0, 0, RGB(100, 100, 100)), kBlack);
    // The clip leaves columns and rows 0 and 1, so (3, 3) is refused like a pixel off the surface
    // and stays untouched.
    IntersectClipRect(c, 0, 0, 2, 2);
    EXPECT_EQ(SetPixel(c, 3, 3, kBlack), CLR_INVALID);
    EXPECT_EQ(c.at(3, 3), kWhite);
}

TEST(Shapes, FollowTheMapping) {
    Drawing d(16, 16, PS_SOLID, 0);  // width 0: one pixel at any scale
    // The mode has to come first, as extents are ignored under MM_TEXT.
    SetMapMode(d, MM_ANISOTROPIC);
    SetWindowExtEx(d, 1, 1, nullptr);
    SetViewportExtEx(d, 2, 2, nullptr);
    Rectangle(d, 1, 1, 4, 4);  // the device box 2 .. 8
    SetMapMode(d, MM_TEXT);    // (the pixels are read in device units)
    const RECT box = inkBox(d);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.right, 8);
    EXPECT_EQ(d.at(2, 4), kBlack);
    EXPECT_EQ(d.at(3, 4), kGrey);
    // A logical width of 2 is 4 pixels.
    Drawing w(24, 12, PS_SOLID, 2);
    SetMapMode(w, MM_ANISOTROPIC);
    // The window extent is still 1 x 1, so this alone makes a unit two pixels. The line below runs
    // from device x 4 to 20 at y 6.
    SetViewportExtEx(w, 2, 2, nullptr);
    MoveToEx(w, 2, 3, nullptr);
    LineTo(w, 10, 3);
    SetMapMode(w, MM_TEXT);
    int rows = 0;
    // Column 12 is well inside the line, clear of its ends; each black pixel adds one.
    for (int y = 0; y < 12; ++y) rows += w.at(12, y) == kBlack;
    EXPECT_EQ(rows, 4);
}

}  // namespace
