// Regions and the clip: combinations and their kinds, polygon regions by
// both fill modes, the clip of a DC through SaveDC and RestoreDC, and
// painting and inverting regions.
#include <gtest/gtest.h>
#include <win/error.h>
#include <win/gdi.h>

#include <cmath>

#include "gditest.h"

namespace {

using namespace win;
using namespace gditest;

// Checks regions and clips by the kind a call returns, by the bounding box, and by the pixels
// painted through them on a Canvas. Boxes are half-open: the right and bottom edges are the first
// column and row outside. A clip stays fixed to the device while IntersectClipRect and GetClipBox
// work in logical coordinates, so moving the window origin changes the box reported for the same
// clip. SaveDC and RestoreDC work as a stack that holds the clip together with the selected
// objects, colours and drawing mode.
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kRed = RGB(255, 0, 0);

// The box starts at -1 on each side, so a call that wrote nothing cannot be mistaken for the empty
// region's 0, 0, 0, 0.
RECT boxOf(HRGN r, int* kind = nullptr) {
    RECT b{-1, -1, -1, -1};
    const int k = GetRgnBox(r, &b);
    if (kind != nullptr) *kind = k;
    return b;
}

// Compares the four sides as they are; two empty boxes with different corners are not equal, so an
// empty result must be all zeros.
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Regions, CombineAnswersTheKindAndBox) {
    // The kind depends on the resulting shape, not on the operands. Joining 0, 0, 10, 10 with 5,
    // 5, 15, 15 leaves two corners of the box uncovered and is complex; joining it with 0, 5, 10,
    // 15 gives one rectangle and is simple.
    struct Case {
        RECT a, b;
        int mode, kind;
        RECT box;
    } cases[] = {
        {{0, 0, 10, 10}, {20, 0, 30, 10}, RGN_AND, NULLREGION, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, {5, 5, 15, 15}, RGN_AND, SIMPLEREGION, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {5, 5, 15, 15}, RGN_OR, COMPLEXREGION, {0, 0, 15, 15}},
        {{0, 0, 10, 10}, {0, 5, 10, 15}, RGN_OR, SIMPLEREGION, {0, 0, 10, 15}},
        {{0, 0, 10, 10}, {5, 0, 15, 10}, RGN_XOR, COMPLEXREGION, {0, 0, 15, 10}},
        {{0, 0, 10, 10}, {0, 0, 10, 10}, RGN_XOR, NULLREGION, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, {5, 0, 15, 10}, RGN_DIFF, SIMPLEREGION, {0, 0, 5, 10}},
        {{0, 0, 10, 10}, {3, 3, 6, 6}, RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}},
        {{2, 3, 4, 5}, {0, 0, 0, 0}, RGN_COPY, SIMPLEREGION, {2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Owned<HRGN> a(CreateRectRgnIndirect(&c.a)), b(CreateRectRgnIndirect(&c.b));
        // CombineRgn fills a region that already exists, so an empty one is made for it first.
        Owned<HRGN> dst(CreateRectRgn(0, 0, 0, 0));
        EXPECT_EQ(CombineRgn(dst, a, b, c.mode), c.kind);
        int kind = 0;
        EXPECT_TRUE(boxOf(dst, &kind) == c.box);
        EXPECT_EQ(kind, c.kind);
        // The destination may be one of the operands.
        EXPECT_EQ(CombineRgn(a, a, b, c.mode), c.kind);
        EXPECT_TRUE(boxOf(a) == c.box);
    }
    Owned<HRGN> r(CreateRectRgn(9, 9, 1, 1));  // corners in any order
    EXPECT_TRUE(boxOf(r) == (RECT{1, 1, 9, 9}));
    // A mode below RGN_AND, a null operand and a null box are each answered with RGN_ERROR.
    EXPECT_EQ(CombineRgn(r, r, r, 0), RGN_ERROR);
    EXPECT_EQ(CombineRgn(r, r, HRGN(), RGN_AND), RGN_ERROR);
    EXPECT_EQ(GetRgnBox(r, nullptr), RGN_ERROR);
}

// The five points of a star, drawn as one outline through every other point.
std::vector<POINT> star() {
    std::vector<POINT> p;
    const double pi = std::acos(-1.0);
    for (int k = 0; k < 5; ++k) {
        // Each step turns by 144 degrees, two fifths of a circle, so five steps meet each point
        // once. The sine is subtracted because y grows downwards; k = 0 gives the top point 50, 5.
        const double t = pi / 2 + k * 4 * pi / 5;
        p.push_back(
            {LONG(std::lround(50 + 45 * std::cos(t))), LONG(std::lround(50 - 45 * std::sin(t)))});
    }
    return p;
}

// Which side of the line a-b the point is on.
double side(const POINT& a, const POINT& b, double x, double y) {
    // The cross product of the edge and the way from a to the point: its sign names the side, and
    // 0 means on the line.
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

TEST(Regions, AStarDiffersBetweenTheFillModesInItsPentagon) {
    const std::vector<POINT> p = star();
    Owned<HRGN> alternate(CreatePolygonRgn(p.data(), 5, ALTERNATE));
    Owned<HRGN> winding(CreatePolygonRgn(p.data(), 5, WINDING));
    Owned<HRGN> diff(CreateRectRgn(0, 0, 0, 0));
    // The outline winds twice round the pentagon. ALTERNATE leaves out an even count and WINDING
    // fills it, so the difference is just that part.
    ASSERT_EQ(CombineRgn(diff, winding, alternate, RGN_DIFF), COMPLEXREGION);
    Owned<HRGN> back(CreateRectRgn(0, 0, 0, 0));
    EXPECT_EQ(CombineRgn(back, alternate, winding, RGN_DIFF), NULLREGION);
    // The difference is the pentagon: the pixels whose centre lies on the
    // inner side of all five edges.
    Canvas c(100, 100);
    Owned<HBRUSH> black(CreateSolidBrush(kBlack));
    Selected b(c, black.h);
    ASSERT_TRUE(PaintRgn(c, diff));
    const std::vector<COLORREF> px = c.pixels();
    int inside = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            int positive = 0, negative = 0;
            for (int k = 0; k < 5; ++k) {
                // The pixel's centre is tested, half a unit in from its corner, and the remainder
                // by 5 joins the last point to the first.
                const double s = side(p[size_t(k)], p[size_t((k + 1) % 5)], x + 0.5, y + 0.5);
                positive += s > 0;
                negative += s < 0;
            }
            // Either sign will do, as it depends only on the direction in which the star was
            // drawn.
            const bool in = positive == 5 || negative == 5;
            inside += in;
            EXPECT_EQ(px[size_t(y * 100 + x)], in ? kBlack : kWhite) << x << "," << y;
        }
    }
    // Makes sure the comparison above met a real pentagon and not just white against white.
    EXPECT_GT(inside, 300);
}

TEST(Regions, PolygonsFollowThePixelRule) {
    // All points on one line: nothing inside.
    const POINT flat[] = {{0, 5}, {10, 5}, {20, 5}};
    Owned<HRGN> line(CreatePolygonRgn(flat, 3, ALTERNATE));
    int kind = 0;
    EXPECT_TRUE(boxOf(line, &kind) == (RECT{0, 0, 0, 0}));
    EXPECT_EQ(kind, NULLREGION);
    // A rectangle's polygon is its box; a triangle is what Polygon fills.
    const POINT square[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    Owned<HRGN> box(CreatePolygonRgn(square, 4, WINDING));
    EXPECT_TRUE(boxOf(box, &kind) == (RECT{10, 10, 20, 20}));
    EXPECT_EQ(kind, SIMPLEREGION);
    const POINT triangle[] = {{1, 2}, {29, 7}, {9, 23}};
    Owned<HRGN> region(CreatePolygonRgn(triangle, 3, ALTERNATE));
    Canvas painted(32, 26), drawn(32, 26);
    Owned<HBRUSH> red(CreateSolidBrush(kRed));
    // The null pen is needed on the second canvas, since an outline would colour pixels that the
    // region does not contain.
    Selected a(painted, red.h), b(drawn, red.h), n(drawn, GetStockObject(NULL_PEN));
    PaintRgn(painted, region);
    Polygon(drawn, triangle, 3);
    EXPECT_EQ(painted.pixels(), drawn.pixels());
    // Two polygons as one region.
    const POINT two[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {10, 0}, {14, 0}, {14, 2}, {10, 2}};
    // Splits the eight points into two rectangles, 4 by 4 at the left and 4 by 2 from x = 10.
    // Their common box is 14 by 4, and the gap makes the region complex.
    const INT counts[] = {4, 4};
    Owned<HRGN> pair(CreatePolyPolygonRgn(two, counts, 2, ALTERNATE));
    EXPECT_TRUE(boxOf(pair, &kind) == (RECT{0, 0, 14, 4}));
    EXPECT_EQ(kind, COMPLEXREGION);
    // A single point, an unknown fill mode, or one polygon of a single point in a list gives a
    // null region.
    EXPECT_FALSE(CreatePolygonRgn(flat, 1, ALTERNATE));
    EXPECT_FALSE(CreatePolygonRgn(flat, 3, 3));
    const INT bad[] = {4, 1};
    EXPECT_FALSE(CreatePolyPolygonRgn(two, bad, 2, ALTERNATE));
}

TEST(Clip, RestoreDcBringsBackTheClipAndTheObjects) {
    Canvas c(40, 30);
    RECT box{};
    EXPECT_EQ(GetClipBox(c, &box), SIMPLEREGION);
    EXPECT_TRUE(box == (RECT{0, 0, 40, 30}));
    Owned<HPEN> pen(CreatePen(PS_SOLID, 0, kRed));
    Owned<HBRUSH> brush(CreateSolidBrush(kRed));
    SelectObject(c, pen.h);
    // The return value is the depth of the stack. This level keeps the red pen and the full clip,
    // but the white default brush.
    EXPECT_EQ(SaveDC(c), 1);
    Owned<HRGN> region(CreateRectRgn(5, 5, 25, 20));
    EXPECT_EQ(SelectClipRgn(c, region), SIMPLEREGION);
    // 5, 5, 25, 20 cut with 10, 0, 40, 15 leaves 10, 5, 25, 15.
    EXPECT_EQ(IntersectClipRect(c, 10, 0, 40, 15), SIMPLEREGION);
    EXPECT_EQ(GetClipBox(c, &box), SIMPLEREGION);
    EXPECT_TRUE(box == (RECT{10, 5, 25, 15}));
    // The hole takes in columns 12 and 13 of rows 7 and 8, so 12, 7 is hidden and 14, 7, on its
    // right edge, is visible.
    EXPECT_EQ(ExcludeClipRect(c, 12, 7, 14, 9), COMPLEXREGION);
    EXPECT_FALSE(PtVisible(c, 12, 7));
    EXPECT_TRUE(PtVisible(c, 14, 7));
    // The second rectangle shares only the pixel 10, 5 with the clip, and that is enough to count
    // as visible.
    const RECT inHole{12, 7, 14, 9}, across{0, 0, 11, 6};
    EXPECT_FALSE(RectVisible(c, &inHole));
    EXPECT_TRUE(RectVisible(c, &across));
    SelectObject(c, brush.h);
    SelectObject(c, GetStockObject(NULL_PEN));
    SetBkColor(c, kRed);
    EXPECT_EQ(SaveDC(c), 2);
    SetROP2(c, R2_XORPEN);
    // PATCOPY brings its own raster operation, so the XOR mode set above does not change the red.
    PatBlt(c, 0, 0, 40, 30, PATCOPY);
    EXPECT_EQ(c.at(10, 5), kRed);
    EXPECT_EQ(c.at(9, 5), kWhite);
    EXPECT_EQ(c.at(12, 7), kWhite);
    EXPECT_TRUE(RestoreDC(c, -1));  // the clip with its hole, the red brush
    EXPECT_EQ(GetROP2(c), R2_COPYPEN);
    EXPECT_EQ(GetClipBox(c, &box), COMPLEXREGION);
    // SelectObject returns the object it replaces, which shows that the restored state held the
    // brush already.
    EXPECT_EQ(SelectObject(c, brush.h), HGDIOBJ(brush.h));
    EXPECT_TRUE(RestoreDC(c, -1));
    // Both saved levels are used up, so there is nothing left to restore.
    EXPECT_FALSE(RestoreDC(c, -1));
    EXPECT_EQ(GetClipBox(c, &box), SIMPLEREGION);
    EXPECT_TRUE(box == (RECT{0, 0, 40, 30}));
    EXPECT_EQ(GetBkColor(c), kWhite);
    EXPECT_EQ(GetROP2(c), R2_COPYPEN);
    EXPECT_EQ(SelectObject(c, GetStockObject(BLACK_PEN)), HGDIOBJ(pen.h));
    EXPECT_EQ(SelectObject(c, GetStockObject(WHITE_BRUSH)), GetStockObject(WHITE_BRUSH));
    // A null region removes the clip; an empty clip draws nothing.
    IntersectClipRect(c, 0, 0, 0, 0);
    EXPECT_EQ(GetClipBox(c, &box), NULLREGION);
    EXPECT_EQ(SelectClipRgn(c, HRGN()), SIMPLEREGION);
    EXPECT_EQ(GetClipBox(c, &box), SIMPLEREGION);
}

TEST(Clip, FollowsTheMapping) {
    Canvas c(40, 30);
    SetWindowOrgEx(c, 10, 5, nullptr);
    EXPECT_EQ(IntersectClipRect(c, 10, 5, 20, 15), SIMPLEREGION);  // device 0, 0, 10, 10
    RECT box{};
    GetClipBox(c, &box);
    EXPECT_TRUE(box == (RECT{10, 5, 20, 15}));
    // With the origin back at 0, 0 logical and device coordinates agree, and the clip shows its
    // place on the device.
    SetWindowOrgEx(c, 0, 0, nullptr);
    GetClipBox(c, &box);
    EXPECT_TRUE(box == (RECT{0, 0, 10, 10}));
    // PaintRgn takes logical coordinates.
    SetWindowOrgEx(c, -2, -3, nullptr);
    // With the origin at -2, -3, logical 0, 0 is device 2, 3, so the region covers columns 2 and 3
    // of rows 3 and 4.
    Owned<HRGN> r(CreateRectRgn(0, 0, 2, 2));
    Owned<HBRUSH> red(CreateSolidBrush(kRed));
    Selected b(c, red.h);
    PaintRgn(c, r);
    SetWindowOrgEx(c, 0, 0, nullptr);
    EXPECT_EQ(c.at(2, 3), kRed);
    EXPECT_EQ(c.at(3, 4), kRed);
    EXPECT_EQ(c.at(1, 3), kWhite);
}

TEST(Regions, PaintAndInvertTouchOnlyTheRegion) {
    Canvas c(12, 6);
    Owned<HRGN> a(CreateRectRgn(1, 1, 4, 3)), b(CreateRectRgn(6, 2, 9, 5));
    // The first region becomes the union of both, which do not touch, so painting must leave the
    // gap between them white.
    CombineRgn(a, a, b, RGN_OR);
    Owned<HBRUSH> red(CreateSolidBrush(kRed));
    Selected s(c, red.h);
    ASSERT_TRUE(PaintRgn(c, a));
    EXPECT_TRUE(c.shows({"............", ".rrr........", ".rrr..rrr...", "......rrr...",
                         "......rrr...", "............"},
                        {{'.', kWhite}, {'r', kRed}}));
    // Row 2 over the whole width crosses both rectangles and the gaps: white turns black, and red
    // turns into its complement 0, 255, 255.
    Owned<HRGN> wide(CreateRectRgn(0, 2, 12, 3));
    ASSERT_TRUE(InvertRgn(c, wide));
    EXPECT_TRUE(c.shows({"............", ".rrr........", "#ccc##ccc###", "......rrr...",
                         "......rrr...", "............"},
                        {{'.', kWhite}, {'r', kRed}, {'#', kBlack}, {'c', RGB(0, 255, 255)}}));
}

}  // namespace
