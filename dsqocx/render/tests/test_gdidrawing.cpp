// The GDI port's drawing: shapes and colour fills, point shapes, paths and
// regions, images, copies and highlights, judged by pixels on memory DCs
// and by the stretch records of recording printer DCs.
#include <gtest/gtest.h>
#include <win/bitblt.h>
#include <win/recorddc.h>

#include <memory>
#include <vector>

#include "core/objects/graphicstate/fills.h"
#include "core/objects/graphicstate/pens.h"
#include "core/objects/path.h"
#include "core/objects/region.h"
#include "core/objects/segments.h"
#include "gdiport_fixture.h"
#include "render/raster/bitmap.h"
#include "render/raster/colortable.h"

namespace dsq::testing {
namespace {

// Colours here are packed as 0xRRGGBB, the form in which Canvas hands out its pixels. A COLORREF
// from win::RGB has red in the low byte instead, so the two forms must not be compared with each
// other: pure red is 0xFF0000 here and 0x0000FF there.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kRed = 0xFF0000;

using Port = DrawingPort;

// Packs a port colour into the pixel form, so that {10, 20, 30} becomes 0x0A141E and can be
// compared with Canvas::At.
uint32_t rgb(RgbColor c) {
    return uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
}

// The pixels that differ from white, as (x, y) pairs.
std::vector<std::pair<int, int>> inked(const Canvas& c) {
    std::vector<std::pair<int, int>> out;
    const auto px = c.Pixels();
    // The scan goes row by row, left to right within a row. Tests compare the result as a whole
    // vector, so their expected pairs must be listed in the same order: {10, 10}, {11, 10}, {10,
    // 11}, {11, 11}.
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (px[static_cast<size_t>(y) * c.w + x] != kWhite) out.emplace_back(x, y);
    return out;
}

struct Drawing : ::testing::Test {
    Drawing() : port(canvas.dc) {}
    // Rewrites the shared fill and hands it to the port again. With true as the second argument
    // the port takes note of the resource and leaves the brush to be made when something draws
    // with it; the test on switching resources counts on that.
    void solidFill(RgbColor colour, int32_t style = kFillSolid) {
        fill.style = style;
        fill.colour = colour;
        port.SetFillState(&fill, true);
    }
    // The canvas must stay declared ahead of the port: the port's initialiser reads canvas.dc, and
    // members are destroyed in reverse order, so the DC is still there when the port's destructor
    // gives its state back.
    Canvas canvas{64, 64};
    Port port;
    FillResourceC fill;
};

// ---- Shapes and colour fills ----

// The box reaches Rectangle as 2 x 2 with either pen: a visible pen draws
// all four pixels, the null pen fills the box one pixel short.
TEST_F(Drawing, EmptyRectangleIsATwoByTwoBoxWhateverThePen) {
    for (uint16_t style : {kPenSolid, kPenNone}) {
        // A new canvas and port for each pen keep the ink of one pass out of the next one's pixel
        // list.
        Canvas c{64, 64};
        Port p(c.dc);
        PenResourceC pen(style, 0, {0, 0, 0});
        FillResourceC black;
        black.colour = {0, 0, 0};
        p.SetLineState(&pen, true);
        p.SetFillState(&black, true);
        p.DrawRect(B(10, 10, 0, 0));
        // The box spans 10 to 12 with the far edges excluded. The visible pen outlines columns and
        // rows 10 and 11, while the null pen loses the last column and row and leaves (10, 10)
        // alone.
        const std::vector<std::pair<int, int>> want =
            style == kPenNone
                ? std::vector<std::pair<int, int>>{{10, 10}}
                : std::vector<std::pair<int, int>>{{10, 10}, {11, 10}, {10, 11}, {11, 11}};
        EXPECT_EQ(inked(c), want) << "pen style " << style;
    }
}

TEST_F(Drawing, NullPenRectangleReachesOnePixelFurtherThanAVisiblePen) {
    // Filled alike: a null pen draws its fill one pixel short on the right
    // and bottom, which the adjustment makes good.
    for (uint16_t style : {kPenSolid, kPenNone}) {
        Canvas c{64, 64};
        Port p(c.dc);
        PenResourceC pen(style, 0, {0, 0, 0});
        FillResourceC black;
        black.colour = {0, 0, 0};
        p.SetLineState(&pen, true);
        p.SetFillState(&black, true);
        // The box runs from 10 to 30 across and from 10 to 20 down, so (29, 19) is the last pixel
        // inside and (30, 20) the first one outside. Without the adjustment the null pen would end
        // at (28, 18).
        p.DrawRect(B(10, 10, 20, 10));
        EXPECT_EQ(c.At(29, 19), kBlack) << style;
        EXPECT_EQ(c.At(30, 20), kWhite) << style;
        EXPECT_EQ(c.At(30, 15), kWhite) << style;
    }
}

TEST_F(Drawing, PatternFillShowsItsColourAndLeavesTheTextColour) {
    fill.style = kFillPattern;
    fill.colour = {255, 0, 0};
    fill.pattern = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    port.SetFillState(&fill, true);
    PenResourceC none(kPenNone, 0, {0, 0, 0});
    port.SetLineState(&none, true);
    port.DrawRect(B(0, 0, 16, 16));
    int red = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) red += canvas.At(x, y) == kRed;
    // The pattern has four rows of one value and four of the other, repeated twice over 16 rows.
    // Whatever the phase, 8 rows of 16 pixels take the fill colour, which gives 128.
    EXPECT_EQ(red, 128);
    // A monochrome pattern brush draws with the DC's text colour, so the fill has to borrow it.
    // Both the port's own record and the DC are checked, since later text would come out wrong if
    // either kept the red.
    EXPECT_EQ(port.textColour, (RgbColor{0, 0, 0}));
    EXPECT_EQ(win::GetTextColor(canvas.hdc), win::RGB(0, 0, 0));
}

TEST_F(Drawing, DeviceRectangleOpensNoBracket) {
    fill.style = kFillPattern;
    fill.colour = {255, 0, 0};
    fill.pattern = {0, 0, 0, 0, 0, 0, 0, 0};
    port.SetFillState(&fill, true);
    // Zero bits of a monochrome pattern show in the DC's text colour. This call does not put the
    // fill colour in its place first, so the all-zero pattern comes out in the default black and
    // not in the red of the fill.
    port.DrawDeviceRect({0, 0, 16, 16});
    EXPECT_EQ(canvas.At(8, 8), kBlack);
}

TEST_F(Drawing, HatchGapsShowTheBackgroundAndTheModeIsTransparentAfter) {
    // The gaps of a hatch brush are painted in the background colour when the background mode is
    // opaque, so blue in row 5 shows that the fill switched the mode. The last check shows that it
    // was switched back, which later text and dashed lines depend on.
    port.UpdateBkColor({0, 0, 255});
    solidFill({255, 0, 0}, 16);
    port.FillDeviceArea(0, 0, 32, 32);
    int blue = 0;
    for (int x = 0; x < 32; ++x) blue += canvas.At(x, 5) == 0x0000FF;
    EXPECT_GT(blue, 0);
    EXPECT_EQ(win::GetBkMode(canvas.hdc), win::TRANSPARENT);
}

TEST_F(Drawing, ArcLeavesAFillNeverSelectedUnselected) {
    solidFill({255, 0, 0});
    // The box is centred on (20, 20). An arc has no interior, so the pending fill must stay
    // pending and fillSelected at 0. The limits of 19 and 21 below allow one pixel of rounding on
    // either side of the centre.
    port.DrawArc(B(0, 0, 40, 40), P(40, 20), P(20, 0));
    EXPECT_EQ(port.fillSelected, 0);
    // Counter-clockwise from the right to the top: the upper-right quarter.
    const auto ink = inked(canvas);
    ASSERT_FALSE(ink.empty());
    for (auto [x, y] : ink) {
        EXPECT_GE(x, 19);
        EXPECT_LE(y, 21);
    }
}

TEST_F(Drawing, PieAndChordRunCounterClockwise) {
    // Pass 0 draws the pie and pass 1 the chord. From (40, 20) counter-clockwise to (0, 20) both
    // give the upper half of the disc, so the same two probes, mirrored about row 20, serve for
    // both. A clockwise sweep would fill the lower half.
    for (int chord = 0; chord < 2; ++chord) {
        Canvas c{64, 64};
        Port p(c.dc);
        FillResourceC black;
        black.colour = {0, 0, 0};
        p.SetFillState(&black, true);
        if (chord)
            p.DrawChord(B(0, 0, 40, 40), P(40, 20), P(0, 20));
        else
            p.DrawPie(B(0, 0, 40, 40), P(40, 20), P(0, 20));
        EXPECT_EQ(c.At(20, 8), kBlack) << chord;   // upper half
        EXPECT_EQ(c.At(20, 32), kWhite) << chord;  // lower half
    }
}

TEST_F(Drawing, BlackAndWhiteFillsTouchNoBrushState) {
    const int32_t kindBefore = port.brushKind;
    const RgbColor colourBefore = port.fillColour;
    // Black and white must be painted without changing what the port remembers of its current
    // brush, so the kind and colour noted above have to survive both calls. The canvas starts
    // white, which leaves the black square as the one to look for.
    port.FillRectWithColour(B(0, 0, 10, 10), {0, 0, 0}, false);
    port.FillRectWithColour(B(10, 0, 10, 10), {255, 255, 255}, false);
    EXPECT_EQ(port.brushKind, kindBefore);
    EXPECT_EQ(port.fillColour, colourBefore);
    EXPECT_EQ(canvas.At(5, 5), kBlack);
}

TEST_F(Drawing, ColourFillRecordsAnApproximatedColourBrush) {
    // Any other colour needs a brush of its own. The port records it by kind and colour, with no
    // fill resource behind it: no fill state was set, and fillState is still null afterwards.
    port.FillRectWithColour(B(0, 0, 10, 10), {10, 20, 30}, false);
    EXPECT_EQ(port.brushKind, kColourKind);
    EXPECT_EQ(port.brushApproximation, 1);
    EXPECT_EQ(port.fillColour, (RgbColor{10, 20, 30}));
    EXPECT_EQ(port.fillState, nullptr);
}

TEST_F(Drawing, ColourFillGivesTheFillStateBack) {
    solidFill({0, 0, 255});
    // Passing true asks for the earlier fill state back. The pointer alone would not prove that,
    // so a second area is filled afterwards: its blue shows that the device brush follows the
    // restored state and is not left at {10, 20, 30}.
    port.FillRectWithColour(B(0, 0, 10, 10), {10, 20, 30}, true);
    EXPECT_EQ(port.fillState, &fill);
    EXPECT_EQ(canvas.At(5, 5), rgb({10, 20, 30}));
    port.FillDeviceArea(20, 20, 4, 4);
    EXPECT_EQ(canvas.At(21, 21), 0x0000FFu);
}

TEST_F(Drawing, LightGreyIsMadeOnceAndThinAreasStillCoverAColumn) {
    // The count is taken before the first grey fill and must still hold after the second, so the
    // light grey brush is kept apart from the counted ones. Both fills have to use the same
    // handle.
    const int32_t before = port.brushesMade;
    port.FillAreaWithColour(B(0, 0, 10, 10), {192, 192, 192}, false);
    const win::HBRUSH grey = port.lightGreyBrush;
    // The width is three tenths of a unit, which plain rounding would turn into no columns at all.
    // A thin area must still cover one, here column 20, and must not spill into column 21.
    port.FillAreaWithColour(Box{20 * kFixedOne, 0, kFixedOne * 3 / 10, 10 * kFixedOne},
                            {192, 192, 192}, false);
    EXPECT_EQ(port.lightGreyBrush, grey);
    EXPECT_EQ(port.brushesMade, before);
    EXPECT_EQ(canvas.At(20, 5), 0xC0C0C0u);
    EXPECT_EQ(canvas.At(21, 5), kWhite);
}

// ---- Point shapes, paths, regions ----

TEST_F(Drawing, TinyPolylineIsOnePixelInThePenColour) {
    for (uint16_t style : {kPenSolid, kPenNone}) {
        Canvas c{64, 64};
        Port p(c.dc);
        PenResourceC pen(style, 0, {255, 0, 0});
        p.SetLineState(&pen, true);
        const Point pts[] = {P(10, 10), P(30, 30)};
        // The bounds are half a unit in size although the points span 20 units. The mismatch is
        // deliberate: one pixel of ink shows that the bounds decide, and that the points are not
        // drawn. The null pen gives the pixel as well, in its resource's red.
        const Box bounds{10 * kFixedOne, 10 * kFixedOne, kFixedOne / 2, kFixedOne / 2};
        p.DrawPolyline(pts, 2, &bounds);
        const std::vector<std::pair<int, int>> want{{10, 10}};
        EXPECT_EQ(inked(c), want);
        EXPECT_EQ(c.At(10, 10), kRed);
    }
    // Without a line state the polyline itself is drawn.
    const Point pts[] = {P(10, 10), P(30, 10)};
    const Box bounds{10 * kFixedOne, 10 * kFixedOne, kFixedOne / 2, kFixedOne / 2};
    // The same small bounds have no effect while no line state is set. The line from 10 to 30 is
    // drawn with the pen already in the DC, hence black at (20, 10).
    port.DrawPolyline(pts, 2, &bounds);
    EXPECT_EQ(canvas.At(20, 10), kBlack);
}

TEST_F(Drawing, PolygonOfOneDevicePointKeepsOnePoint) {
    solidFill({0, 0, 0});
    // The middle point is 100 fixed units to the right, about 0.0015 of a pixel, so all three
    // points land on device pixel (5, 5). No bounds are passed, so the collapse has to come from
    // the converted points.
    const Point pts[] = {P(5, 5), {5 * kFixedOne + 100, 5 * kFixedOne}, P(5, 5)};
    port.DrawPolygon(pts, 3, nullptr);
    // One point: the outline pen draws the point at most.
    for (auto [x, y] : inked(canvas)) {
        EXPECT_EQ(x, 5);
        EXPECT_EQ(y, 5);
    }
}

// Edges of the pentagon 0 (10,10), 1 (50,10), 2 (50,50), 3 (30,60), 4 (10,50).
struct BreakCase {
    // A break n removes the outline of the edge that leaves point n, and the last point wraps
    // round: 1 removes edge 1-2, and 4 removes edge 4-0. The list need not be sorted, and it may
    // hold values past the last point.
    std::vector<uint16_t> breaks;
    // Each flag is true where the edge between the two named points keeps its outline.
    bool e01, e12, e23, e34, e40;
};

TEST_F(Drawing, PolygonBreaksLeaveTheirEdgesWithoutOutline) {
    const BreakCase cases[] = {
        {{1, 3}, true, false, true, false, true},
        {{4}, true, true, true, true, false},
        {{9, 1, 0, 3}, true, false, true, false, true},  // 9 and 0 are skipped
    };
    for (const BreakCase& bc : cases) {
        Canvas c{64, 64};
        Port p(c.dc);
        // A fill colour the outline shows in, the inside white so that the
        // outline stands out.
        FillResourceC red;
        red.colour = {255, 0, 0};
        // No line state is set, so on a screen port a solid fill is outlined in its own colour.
        // The probes below look for that red outline, edge by edge.
        p.SetFillState(&red, true);
        const Point pts[] = {P(10, 10), P(50, 10), P(50, 50), P(30, 60), P(10, 50)};
        p.DrawPolygonWithBreaks(pts, 5, bc.breaks.data(), static_cast<int32_t>(bc.breaks.size()),
                                nullptr);
        // The outline pixel just outside the fill: the fill covers up to
        // right - 1 and bottom - 1 only where the outline is not drawn.
        EXPECT_EQ(c.At(30, 10) == kRed, bc.e01) << "edge 0-1";
        // (40, 55) is the middle of the edge from (50, 50) to (30, 60), and (20, 55) the middle of
        // the edge from (30, 60) to (10, 50), so both probes sit on the slanted lines themselves.
        EXPECT_EQ(c.At(40, 55) == kRed, bc.e23) << "edge 2-3";
        EXPECT_EQ(c.At(20, 55) == kRed, bc.e34) << "edge 3-4";
        EXPECT_EQ(c.At(50, 30) == kRed, bc.e12) << "edge 1-2";
        EXPECT_EQ(c.At(10, 30) == kRed, bc.e40) << "edge 4-0";
    }
}

TEST_F(Drawing, PolygonBreaksOnAPrinterDrawAsAPolygon) {
    RecordingPrinter printer(64);
    {
        Port p(printer.dc, DrawPortKind::Printer);
        FillResourceC red;
        red.colour = {255, 0, 0};
        p.SetFillState(&red, true);
        const Point pts[] = {P(10, 10), P(50, 10), P(50, 50), P(10, 50)};
        const uint16_t breaks[] = {1};
        p.DrawPolygonWithBreaks(pts, 4, breaks, 1, nullptr);
        // Breaks matter where the fill gets an outline in its own colour, and a printer port makes
        // none. The break at point 1 therefore has nothing to remove, and no outline pen may have
        // been selected.
        EXPECT_EQ(p.fillOutlinePen, 0);
    }
}

TEST_F(Drawing, OpenSubpathIsFilledClosedAndStrokedOpen) {
    // An L: (10,10) to (50,10) to (50,50), open.
    auto path = std::make_unique<PathObjectC>();
    const Point pts[] = {P(10, 10), P(50, 10), P(50, 50)};
    path->AddSegment(new PolylineSegmentC(3, pts));
    solidFill({255, 0, 0});
    PenResourceC pen(kPenSolid, 0, {0, 0, 0});
    port.SetLineState(&pen, true);
    // The fill joins the last point to the first along the diagonal, giving the triangle where x
    // is at least y, while the stroke stops at (50, 50). The port has to treat the two passes
    // differently and still end with the caller's pen as its line state.
    port.DrawPath(*path, nullptr);
    EXPECT_EQ(canvas.At(30, 10), kBlack);  // stroked
    EXPECT_EQ(canvas.At(45, 20), kRed);    // the fill closes the triangle
    // No closing edge is stroked along the diagonal.
    EXPECT_EQ(canvas.At(20, 20), kRed);
    EXPECT_EQ(canvas.At(30, 30), kRed);
    EXPECT_EQ(port.lineState, &pen);
}

TEST_F(Drawing, ClosedPathWithoutPenIsOutlinedInTheFillColour) {
    auto path = std::make_unique<PathObjectC>();
    const Point pts[] = {P(10, 10), P(40, 10), P(40, 40), P(10, 40), P(10, 10)};
    path->AddSegment(new PolylineSegmentC(5, pts));
    solidFill({255, 0, 0});
    PenResourceC none(kPenNone, 0, {0, 0, 0});
    port.SetLineState(&none, true);
    // A fill alone covers 10 to 39 in both directions. Red in column 40 and row 40 can therefore
    // come only from the outline, which stands in for the null pen. The repeated first point is
    // what closes the path.
    port.DrawPath(*path, nullptr);
    EXPECT_EQ(port.fillOutlinePen, 1);
    EXPECT_EQ(canvas.At(40, 25), kRed);  // right edge outlined
    EXPECT_EQ(canvas.At(25, 40), kRed);
}

TEST_F(Drawing, HollowPathIsStrokedOnly) {
    auto path = std::make_unique<PathObjectC>();
    const Point pts[] = {P(10, 10), P(40, 10), P(40, 40), P(10, 40), P(10, 10)};
    path->AddSegment(new PolylineSegmentC(5, pts));
    // A hollow fill leaves the inside untouched and calls for no outline in the fill colour. The
    // fixture sets no line state, so the stroke uses the DC's default black pen.
    solidFill({255, 0, 0}, kFillHollow);
    port.DrawPath(*path, nullptr);
    EXPECT_EQ(canvas.At(25, 10), kBlack);
    EXPECT_EQ(canvas.At(25, 25), kWhite);
}

TEST_F(Drawing, OnePixelRegionSetsOnePixelInTheFillColour) {
    // A band holds its top and bottom and a list of x values read in pairs as left and right. Here
    // two values, 9 and 10, between rows 7 and 8 make a region of exactly one pixel.
    RegionBand* band = NewRegionBand(2, 7 * kFixedOne, 8 * kFixedOne);
    band->X()[0] = 9 * kFixedOne;
    band->X()[1] = 10 * kFixedOne;
    const RegionBand* view[] = {band};
    RegionObjectC region(B(9, 7, 1, 1), view);
    // The band is freed before the region is painted, so the test relies on the region not
    // pointing into it.
    FreeRegionBand(band);
    solidFill({255, 0, 0});
    const Box bounds = B(9, 7, 1, 1);
    port.PaintRegion(region, &bounds);
    const std::vector<std::pair<int, int>> want{{9, 7}};
    EXPECT_EQ(inked(canvas), want);
    EXPECT_EQ(canvas.At(9, 7), kRed);
}

// ---- Device objects ----

TEST_F(Drawing, SwitchingResourcesMakesOnlyTheObjectsThatDraw) {
    PenResourceC pens[3] = {
        {kPenSolid, 0, {255, 0, 0}}, {kPenSolid, 0, {0, 255, 0}}, {kPenSolid, 0, {0, 0, 255}}};
    FillResourceC fills[2];
    fills[0].colour = {1, 2, 3};
    fills[1].colour = {4, 5, 6};
    const int32_t pensBefore = port.pensMade;
    const int32_t brushesBefore = port.brushesMade;
    // A hundred switches with no drawing between them must cost no device objects. A port that
    // made them at once would add up to 100 pens and 100 brushes here.
    for (int i = 0; i < 100; ++i) {
        port.SetLineState(&pens[i % 3], true);
        port.SetFillState(&fills[i % 2], true);
    }
    for (PenResourceC& pen : pens) {
        port.SetLineState(&pen, true);
        // The first line drawn in each pen makes that pen. Lines need no brush and area fills need
        // no pen, so the two counters can be checked apart: three pens and two brushes.
        port.DrawLine(P(0, 0), P(10, 0));
    }
    for (FillResourceC& f : fills) {
        port.SetFillState(&f, true);
        port.FillDeviceArea(0, 0, 4, 4);
    }
    EXPECT_EQ(port.pensMade - pensBefore, 3);
    EXPECT_EQ(port.brushesMade - brushesBefore, 2);
}

// ---- Images, copies and highlights ----

// A 24-bit w x h bitmap of one colour.
std::unique_ptr<BitmapC> solidBitmap(int w, int h, RgbColor c, int bits = 24) {
    auto b = std::make_unique<BitmapC>();
    b->SetSize(w, h);
    b->SetDepth(bits, -1);
    // Allocation comes after the size and the depth, since both decide how many bytes the rows
    // take.
    b->AllocatePixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are reached through Stride() because a row may be padded: five 24-bit pixels
            // need 15 bytes, and a DIB row is a multiple of four. The loop writes three bytes per
            // pixel, blue first, so it suits a depth of 24.
            uint8_t* p = b->pixels + y * b->Stride() + 3 * x;
            p[0] = c.blue;
            p[1] = c.green;
            p[2] = c.red;
        }
    return b;
}

TEST_F(Drawing, TransferModesCombineByTheirOperation) {
    // Destination 0x00FF00 (green); source 0xFF0080.
    const RgbColor src{255, 0, 128};
    struct Mode {
        // Source and destination have no bit in common, so AND gives 0 and OR and XOR agree at
        // 0xFFFF80. Mode 5 tells the inverted source apart: 0x00FF7F. A mode outside the table,
        // such as 99, falls back to a plain copy.
        int32_t mode;
        uint32_t want;
    } modes[] = {
        {1, 0xFF0080},
        {2, 0x000000},             // AND
        {3, 0xFFFF80},             // OR
        {4, 0xFF0080},             // as 1
        {5, 0x00FF7F | 0x00FF00},  // NOT src OR dst: 0x00FF7F | 0x00FF00
        {6, 0xFFFF80},             // XOR
        {99, 0xFF0080},
    };
    for (const Mode& m : modes) {
        Canvas c{16, 16};
        win::HBRUSH green = win::CreateSolidBrush(win::RGB(0, 255, 0));
        // The green is painted straight onto the DC before the port exists. The old brush goes
        // back first because a brush must not be deleted while it is selected.
        const win::HGDIOBJ old = win::SelectObject(c.hdc, green);
        win::PatBlt(c.hdc, 0, 0, 16, 16, win::PATCOPY);
        win::SelectObject(c.hdc, old);
        win::DeleteObject(green);
        Port p(c.dc);
        auto bitmap = solidBitmap(4, 4, src);
        // The 4 x 4 bitmap is stretched to 8 x 8, so (3, 3) lies inside the result, and (10, 10)
        // must keep the green.
        p.DrawImage(*bitmap, nullptr, {0, 0, 4, 4}, B(0, 0, 8, 8), m.mode);
        EXPECT_EQ(c.At(3, 3), m.want) << "mode " << m.mode;
        EXPECT_EQ(c.At(10, 10), 0x00FF00u) << "mode " << m.mode;
    }
}

TEST_F(Drawing, PatternModesPutTheFillWhereTheSourceIsZeroOrOne) {
    // Source: left half black (0), right half white (1); fill red; the
    // destination white.
    for (int32_t mode : {7, 8}) {
        Canvas c{16, 16};
        Port p(c.dc);
        FillResourceC red;
        red.colour = {255, 0, 0};
        p.SetFillState(&red, true);
        auto bitmap = solidBitmap(2, 1, {0, 0, 0});
        // Bytes 3 to 5 are the second pixel. Stretched to a width of 8, the black pixel covers
        // columns 0 to 3 and the white one columns 4 to 7, which is why columns 1 and 6 are
        // probed.
        std::fill_n(bitmap->pixels + 3, 3, 0xFF);
        p.DrawImage(*bitmap, nullptr, {0, 0, 2, 1}, B(0, 0, 8, 4), mode);
        // Mode 7 puts the fill where the source is black and mode 8 where it is white. Elsewhere
        // the destination stays: in mode 8 the white at column 1 shows that the black source was
        // not copied.
        EXPECT_EQ(c.At(1, 1), mode == 7 ? kRed : kWhite) << mode;
        EXPECT_EQ(c.At(6, 1), mode == 7 ? kWhite : kRed) << mode;
    }
}

TEST_F(Drawing, TopDownRowsAreReorderedOnce) {
    auto bitmap = solidBitmap(2, 2, {0, 0, 0});
    std::fill_n(bitmap->pixels, 6, 0xFF);  // row 0 white
    bitmap->bottomUp = 0;                  // row 0 is the top
    // The rows are reordered inside the bitmap itself, which then says so through bottomUp. The
    // white row must still come out on top.
    port.DrawImage(*bitmap, nullptr, {0, 0, 2, 2}, B(0, 0, 8, 8), 1);
    EXPECT_EQ(bitmap->bottomUp, 1);
    EXPECT_EQ(canvas.At(3, 1), kWhite);
    EXPECT_EQ(canvas.At(3, 6), kBlack);
    // The rows are saved after the first draw and compared after the second. Turning them once
    // more would change the bytes and put white at (13, 6).
    const std::vector<uint8_t> rows(bitmap->pixels, bitmap->pixels + 2 * bitmap->Stride());
    port.DrawImage(*bitmap, nullptr, {0, 0, 2, 2}, B(10, 0, 8, 8), 1);
    EXPECT_EQ(std::vector<uint8_t>(bitmap->pixels, bitmap->pixels + 2 * bitmap->Stride()), rows);
    EXPECT_EQ(canvas.At(13, 6), kBlack);
}

TEST_F(Drawing, BitmapWithoutPixelsDrawsNothing) {
    BitmapC empty;
    empty.SetSize(4, 4);
    empty.SetDepth(24, -1);
    // Size and depth are set but no pixels were allocated, so the missing pixel memory by itself
    // has to stop the drawing.
    port.DrawImage(empty, nullptr, {0, 0, 4, 4}, B(0, 0, 8, 8), 1);
    EXPECT_TRUE(inked(canvas).empty());
}

TEST_F(Drawing, PaletteScreenDrawsDeepImagesFromAnEightBitCopy) {
    ColorTableC table(8);
    port.SetPalette(&table, false);
    EXPECT_TRUE(port.NeedsImageConversion());
    auto deep = solidBitmap(4, 4, {255, 0, 0});
    // The caller owns the copy, hence the unique_ptr. A null result means that the bitmap can be
    // drawn as it is, as for the 8-bit one below and for printers.
    std::unique_ptr<BitmapC> copy(port.ConvertImage(*deep));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->bits, 8);
    EXPECT_NE(copy.get(), deep.get());
    auto shallow = solidBitmap(4, 4, {255, 0, 0});
    shallow->ConvertToDepth(8);
    EXPECT_EQ(port.ConvertImage(*shallow), nullptr);
    // The port belongs to the fixture and outlives the local table, so the table is taken out of
    // the port before it goes.
    port.SetPalette(nullptr, false);
    EXPECT_FALSE(port.NeedsImageConversion());
}

TEST_F(Drawing, PrinterDrawsTheImageFromItsOwnBits) {
    RecordingPrinter printer(64);
    {
        Port p(printer.dc, DrawPortKind::Printer);
        EXPECT_FALSE(p.NeedsImageConversion());
        auto bitmap = solidBitmap(5, 3, {255, 0, 0});
        EXPECT_EQ(p.ConvertImage(*bitmap), nullptr);
        // Mode 2 is the AND of the transfer table above. The bits must reach the printer in one
        // stretch at their full depth of 24, with the 5 x 3 source scaled by the device to 10 x 6,
        // and not be enlarged or reduced beforehand.
        p.DrawImage(*bitmap, nullptr, {0, 0, 5, 3}, B(2, 4, 10, 6), 2);
        const auto stretches = printer.Stretches();
        ASSERT_EQ(stretches.size(), 1u);
        const win::RecordedStretch& r = stretches[0];
        EXPECT_EQ(r.bitCount, 24);
        EXPECT_EQ(r.rop, 0x8800C6u);
        EXPECT_EQ(r.stretchMode, win::COLORONCOLOR);
        EXPECT_EQ((std::array{r.xDest, r.yDest, r.wDest, r.hDest}), (std::array{2, 4, 10, 6}));
        EXPECT_EQ((std::array{r.xSrc, r.ySrc, r.wSrc, r.hSrc}), (std::array{0, 0, 5, 3}));
    }
}

TEST_F(Drawing, AndHighlightOnPrintersFollowsTheTechnology) {
    for (const char* technology : {"PDF", "LaserWriter"}) {
        RecordingPrinter printer(32, technology);
        const win::HDC hdc = printer.hdc;
        {
            Port p(printer.dc, DrawPortKind::Printer);
            // A black strip in columns 0 to 3 gives the AND two cases: white AND yellow is yellow,
            // and black AND yellow stays black. On a printer whose technology does not allow the
            // colour, the white part must stay white.
            win::PatBlt(hdc, 0, 0, 4, 32, win::BLACKNESS);
            const RgbColor yellow{255, 255, 0};
            p.AndRectWithColour(B(0, 0, 32, 32), &yellow);
            const bool pdf = technology[0] == 'P';
            Canvas page{32, 32};
            // The printer's page is copied to a memory canvas, where the pixels can be read.
            win::BitBlt(page.hdc, 0, 0, 32, 32, hdc, 0, 0, win::SRCCOPY);
            EXPECT_EQ(page.At(10, 10), pdf ? 0xFFFF00u : kWhite) << technology;
            EXPECT_EQ(page.At(1, 10), kBlack) << technology;
        }
    }
}

TEST_F(Drawing, InvertingTwiceRestoresEveryPixel) {
    // A coloured square gives the inversion something other than white to work on. Inverting is
    // its own undo, so the saved pixels must come back exactly, with no rounding.
    port.FillRectWithColour(B(5, 5, 20, 20), {10, 200, 30}, true);
    const auto before = canvas.Pixels();
    // The four x values make two spans, 0 to 10 and 20 to 40, between rows 2 and 30. Column 5 lies
    // in the first span and has to change; column 15 lies in the gap and must not.
    RegionBand* band = NewRegionBand(4, 2 * kFixedOne, 30 * kFixedOne);
    band->X()[0] = 0;
    band->X()[1] = 10 * kFixedOne;
    band->X()[2] = 20 * kFixedOne;
    band->X()[3] = 40 * kFixedOne;
    const RegionBand* view[] = {band};
    RegionObjectC region(B(0, 2, 40, 28), view);
    FreeRegionBand(band);
    port.InvertRect(B(3, 3, 30, 30));
    EXPECT_NE(canvas.Pixels(), before);
    port.InvertRect(B(3, 3, 30, 30));
    EXPECT_EQ(canvas.Pixels(), before);
    port.InvertRegion(region);
    EXPECT_NE(canvas.At(5, 10), before[10 * 64 + 5]);
    EXPECT_EQ(canvas.At(15, 10), before[10 * 64 + 15]);
    port.InvertRegion(region);
    EXPECT_EQ(canvas.Pixels(), before);
}

TEST_F(Drawing, CopyFromPortConvertsWithEachPortsPlacement) {
    Canvas source{64, 64};
    Port from(source.dc);
    // The scale is the number of page units to a device pixel, so half a unit doubles the size: 8
    // units become 16 pixels, starting at the origin's 10.
    from.SetPlacement({10, 0, kFixedOne / 2, kFixedOne, kFixedOne});
    from.FillRectWithColour(B(0, 0, 8, 4), {255, 0, 0}, true);  // device 10..26, 0..4
    port.SetPlacement({0, 20, kFixedOne, kFixedOne, kFixedOne});
    // Source and target are converted with different placements. The block keeps its device size
    // from the source, 16 x 4, and lands at columns 1 to 16 and rows 21 to 24. Sized by the
    // target's scale it would be 8 wide, and (16, 24) would stay white.
    port.CopyFromPort(from, B(0, 0, 8, 4), P(1, 1));  // to device (1, 21)
    EXPECT_EQ(canvas.At(1, 21), kRed);
    EXPECT_EQ(canvas.At(16, 24), kRed);
    EXPECT_EQ(canvas.At(17, 21), kWhite);
    EXPECT_EQ(canvas.At(1, 25), kWhite);
}

TEST_F(Drawing, BlitBitmapCopiesADeviceBitmap) {
    Canvas other{8, 8};
    win::PatBlt(other.hdc, 0, 0, 8, 8, win::BLACKNESS);
    win::SelectObject(other.hdc, other.old);  // the bitmap free to select
    // The rectangle gives edges, with right and bottom excluded, so 4 to 8 is a 4 x 4 area and (8,
    // 8) stays white. A bitmap can be selected into one DC at a time, which is why it leaves the
    // other canvas for the call and returns afterwards.
    port.BlitBitmap(other.bitmap, {4, 4, 8, 8}, P(0, 0));
    win::SelectObject(other.hdc, other.bitmap);
    EXPECT_EQ(canvas.At(5, 5), kBlack);
    EXPECT_EQ(canvas.At(8, 8), kWhite);
}

}  // namespace
}  // namespace dsq::testing
