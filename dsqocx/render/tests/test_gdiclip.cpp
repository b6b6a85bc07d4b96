// The GDI port's clip levels, by pixels on a 200 x 200 memory DC at one
// page unit per pixel.
#include <gtest/gtest.h>
#include <win/region.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/objects/graphicstate/fills.h"
#include "core/objects/graphicstate/pens.h"
#include "core/objects/region.h"
#include "gdiport_fixture.h"

namespace dsq::testing {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kInk = 0x102030;

// Whether each pixel is covered.
using Mask = std::vector<bool>;

// Any pixel that is not exactly white counts as covered, whatever its colour.
Mask inked(const Canvas& canvas) {
    Mask m;
    for (uint32_t p : canvas.Pixels()) m.push_back(p != kWhite);
    return m;
}

Mask maskOf(const std::function<bool(int, int)>& inside) {
    Mask m;
    // Rows run top to bottom and x runs fastest, so pixel (x, y) has index y * 200 + x. The order
    // must match that of Canvas::Pixels for the masks to be comparable.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) m.push_back(inside(x, y));
    return m;
}

// The pixels of a polygon region as the GDI layer makes it.
Mask polygonMask(const std::vector<win::POINT>& points, int mode) {
    // Lets the GDI layer rasterise the expected shape, so the tests need no edge rule of their own
    // for slanted sides.
    Canvas canvas;
    const win::HRGN r = win::CreatePolygonRgn(points.data(), static_cast<int>(points.size()), mode);
    const win::HBRUSH ink = win::CreateSolidBrush(0);
    const win::HGDIOBJ old = win::SelectObject(canvas.hdc, ink);
    win::PaintRgn(canvas.hdc, r);
    // The old brush goes back before the new one is deleted, since GDI objects must not be deleted
    // while selected into a DC.
    win::SelectObject(canvas.hdc, old);
    win::DeleteObject(ink);
    win::DeleteObject(r);
    return inked(canvas);
}

Mask both(const Mask& a, const Mask& b) {
    Mask m(a.size());
    for (size_t i = 0; i < a.size(); ++i) m[i] = a[i] && b[i];
    return m;
}

size_t count(const Mask& m) {
    size_t n = 0;
    for (bool b : m) n += b;
    return n;
}

std::unique_ptr<PathObjectC> polygonPath(const std::vector<win::POINT>& points) {
    std::vector<Point> page;
    for (const win::POINT& p : points) page.push_back(P(p.x, p.y));
    // Closes the outline by repeating the first point, so the list must not be empty.
    page.push_back(page.front());
    auto path = std::make_unique<PathObjectC>();
    path->AddSegment(new PolylineSegmentC(static_cast<int32_t>(page.size()), page.data()));
    return path;
}

// A region object of bands {top, bottom, x0, x1, ...} in pixels.
std::unique_ptr<RegionObjectC> bandRegion(const std::vector<std::vector<int32_t>>& rows) {
    std::vector<RegionBand*> bands;
    // Starts inside out, so the first row sets all four sides. At least one row is needed.
    Extent bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const auto& row : rows) {
        // All but the first two numbers are x edges. They must be in rising order, because the
        // bounds take row[2] as the left side and the last number as the right.
        const uint32_t n = static_cast<uint32_t>(row.size() - 2);
        RegionBand* band = NewRegionBand(n, row[0] * kFixedOne, row[1] * kFixedOne);
        for (uint32_t i = 0; i < n; ++i) band->X()[i] = row[i + 2] * kFixedOne;
        bounds = {std::min(bounds.left, row[2]), std::min(bounds.top, row[0]),
                  std::max(bounds.right, row.back()), std::max(bounds.bottom, row[1])};
        bands.push_back(band);
    }
    std::vector<const RegionBand*> view(bands.begin(), bands.end());
    auto region = std::make_unique<RegionObjectC>(
        B(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top), view);
    // The region is used long after this, so it must not depend on the caller's bands.
    for (RegionBand* band : bands) FreeRegionBand(band);
    return region;
}

class GdiClip : public ::testing::Test {
  protected:
    GdiClip() : port(canvas.dc) {
        fill.style = kFillSolid;
        // Any colour but white would do, as the masks ask only whether a pixel was painted.
        fill.colour = {0x10, 0x20, 0x30};
        port.SetFillState(&fill, true);
    }
    // Fills the whole canvas, so the pixels that change are exactly those the clip lets through.
    void fillPage() { port.FillPageRect(B(0, 0, 200, 200)); }

    // Declared before the port, whose constructor takes the canvas's DC: members are initialised
    // in this order.
    Canvas canvas;
    TestPort port;
    FillResourceC fill;
};

const std::vector<win::POINT> kTriangle = {{20, 20}, {180, 40}, {60, 170}};

TEST_F(GdiClip, NestedLevelsCoverTheIntersectionOfTheirShapes) {
    // The first row spans y 10 to 60 with two runs, x 0 to 120 and 150 to 200; the second spans y
    // 60 to 150 with one run, x 40 to 190.
    auto region = bandRegion({{10, 60, 0, 120, 150, 200}, {60, 150, 40, 190}});
    auto triangle = polygonPath(kTriangle);
    port.SaveClip();
    port.IntersectClipRect(B(30, 15, 140, 150));
    port.SaveClip();
    port.ClipToRegion(*region);
    port.SaveClip();
    port.ClipToPath(*triangle);
    fillPage();
    const Mask rect = maskOf([](int x, int y) { return x >= 30 && x < 170 && y >= 15 && y < 165; });
    const Mask bands = maskOf([](int x, int y) {
        return (y >= 10 && y < 60 && ((x >= 0 && x < 120) || (x >= 150 && x < 200))) ||
               (y >= 60 && y < 150 && x >= 40 && x < 190);
    });
    const Mask want = both(both(rect, bands), polygonMask(kTriangle, win::ALTERNATE));
    // Guards against an empty expectation, which a port that draws nothing would meet.
    EXPECT_GT(count(want), 1000u);
    EXPECT_EQ(inked(canvas), want);
    // Closing the levels widens the clip again, one at a time.
    port.RestoreClip();
    port.RestoreClip();
    // The canvas is not cleared in between. The earlier ink lies inside the rectangle, so it
    // cannot disturb the comparison.
    fillPage();
    EXPECT_EQ(inked(canvas), rect);
}

// The second path must narrow the first and not replace it: x below 120 from one, y from 80 on
// from the other.
TEST_F(GdiClip, TwoPathsInOneLevelIntersect) {
    const std::vector<win::POINT> left = {{0, 0}, {120, 0}, {120, 200}, {0, 200}};
    const std::vector<win::POINT> low = {{0, 80}, {200, 80}, {200, 200}, {0, 200}};
    auto a = polygonPath(left);
    auto b = polygonPath(low);
    port.SaveClip();
    port.ClipToPath(*a);
    port.ClipToPath(*b);
    fillPage();
    EXPECT_EQ(inked(canvas), maskOf([](int x, int y) { return x < 120 && y >= 80; }));
}

TEST_F(GdiClip, PathOutsideTheBoxHidesEverythingUntilItsLevelCloses) {
    // Lies wholly off the 200 x 200 canvas. The resulting empty clip must hide everything and not
    // be mistaken for no clip at all.
    const std::vector<win::POINT> away = {{300, 300}, {400, 300}, {400, 400}};
    auto path = polygonPath(away);
    port.SaveClip();
    port.ClipToPath(*path);
    fillPage();
    EXPECT_EQ(count(inked(canvas)), 0u);
    port.RestoreClip();
    port.FillPageRect(B(0, 0, 10, 10));
    EXPECT_EQ(count(inked(canvas)), 100u);
}

TEST_F(GdiClip, HorizontalPathClipsToOnePixelRow) {
    auto path = std::make_unique<PathObjectC>();
    // The outline has no area, yet it must let through one row of 130 pixels, from x 20 up to but
    // not including 150.
    const Point line[] = {P(20, 50), P(150, 50)};
    path->AddSegment(new PolylineSegmentC(2, line));
    port.SaveClip();
    port.ClipToPath(*path);
    fillPage();
    EXPECT_EQ(inked(canvas), maskOf([](int x, int y) { return y == 50 && x >= 20 && x < 150; }));
}

TEST_F(GdiClip, ClipRectOutsideTheParentIsInsideOutAndDrawsNothing) {
    port.SaveClip();
    port.IntersectClipRect(B(0, 0, 50, 50));
    port.SaveClip();
    // The left edge asked for, 100, lies beyond the parent's right edge at 50, so the width comes
    // out negative. Drawing must treat that as empty.
    port.SetClipRect(B(100, 10, 30, 20));
    EXPECT_LT(port.pageClip.width, 0);
    fillPage();
    EXPECT_EQ(count(inked(canvas)), 0u);
    // Inside the parent it is the rectangle.
    port.SetClipRect(B(10, 10, 100, 20));
    EXPECT_EQ(port.pageClip.width, 40 * kFixedOne);
    fillPage();
    EXPECT_EQ(inked(canvas),
              maskOf([](int x, int y) { return x >= 10 && x < 50 && y >= 10 && y < 30; }));
}

TEST_F(GdiClip, RestoredLevelKeepsPenBrushColoursAndRasterOp) {
    PenResourceC line(kPenSolid, 3 * kFixedOne, {200, 0, 0});
    FillResourceC pattern;
    pattern.style = kFillPattern;
    pattern.pattern = {0xAA, 0x55, 0xAA, 0x55, 0xF0, 0x0F, 0, 0xFF};
    const auto draw = [&](TestPort& p) {
        p.DrawLine(P(0, 100), P(200, 120));
        p.FillPageRect(B(10, 10, 60, 60));
    };
    const auto prepare = [&](TestPort& p) {
        p.SetLineState(&line, false);
        p.SetFillState(&pattern, false);
        p.UpdateTextColor({0, 0, 255});
        p.UpdateBkColor({0, 255, 0});
        p.SetRasterOp(15);  // merge
        p.rasterOp = 15;
    };
    // The reference port draws the same things with the same settings but never opens a clip
    // level, so any setting lost in the restore shows as a pixel difference.
    Canvas reference;
    {
        TestPort p(reference.dc);
        prepare(p);
        draw(p);
    }
    prepare(port);
    port.SaveClip();
    // Nothing is drawn under this small clip. If it outlived its level, the later drawing would be
    // confined to 5 x 5 pixels.
    port.IntersectClipRect(B(0, 0, 5, 5));
    port.RestoreClip();
    draw(port);
    EXPECT_EQ(canvas.Pixels(), reference.Pixels());
    EXPECT_GT(count(inked(canvas)), 1000u);
}

TEST_F(GdiClip, RestoredLevelKeepsTheStockBrushAndPen) {
    port.SetFillState(nullptr, true);
    port.SelectStockBrush(kStockHollow);
    port.SelectStockPen(kStockWhite);
    port.SaveClip();
    port.RestoreClip();
    port.FillDeviceArea(0, 0, 200, 200);
    EXPECT_EQ(count(inked(canvas)), 0u);
    // The blank page above could also come from a white brush, so a black one is tried too: only
    // the chosen brush, still selected after the restore, gives a black pixel.
    port.SelectStockBrush(kStockBlack);
    port.SaveClip();
    port.RestoreClip();
    port.FillDeviceArea(0, 0, 10, 10);
    EXPECT_EQ(canvas.At(5, 5), 0u);
}

TEST_F(GdiClip, ExclusionLastsUntilTheNextAppliedClip) {
    port.ExcludeClipRect(B(50, 50, 50, 50));
    fillPage();
    EXPECT_EQ(inked(canvas),
              maskOf([](int x, int y) { return x < 50 || x >= 100 || y < 50 || y >= 100; }));
    // The rectangle covers the whole page and so narrows nothing, but it makes the port apply its
    // clip anew at the next drawing, and the excluded square is gone.
    port.IntersectClipRect(B(0, 0, 200, 200));  // a pending clip
    fillPage();
    EXPECT_EQ(count(inked(canvas)), 200u * 200u);
}

TEST_F(GdiClip, ExclusionEndsWithTheDeviceReset) {
    port.SaveClip();
    // The exclusion is made inside the level, so closing the level is enough to drop it, without a
    // new clip rectangle.
    port.ExcludeClipRect(B(50, 50, 50, 50));
    port.RestoreClip();
    fillPage();
    EXPECT_EQ(count(inked(canvas)), 200u * 200u);
}

TEST_F(GdiClip, SelfCrossingStarByTheFillMode) {
    // The points are joined in an order that crosses itself and winds twice round the middle.
    // WINDING fills that middle, ALTERNATE leaves it open.
    const std::vector<win::POINT> star = {{100, 10}, {153, 175}, {12, 73}, {188, 73}, {47, 175}};
    auto path = polygonPath(star);
    // Code 456 selects winding and 0 alternate. Each gets its own canvas and port, so no ink or
    // clip carries over.
    for (int32_t code : {456, 0}) {
        Canvas c;
        TestPort p(c.dc);
        p.SetFillState(&fill, true);
        p.SetFillMode(code);
        p.SaveClip();
        p.ClipToPath(*path);
        p.SetFillMode(code == 456 ? 0 : 456);  // the mode at the time the path was added counts
        p.FillPageRect(B(0, 0, 200, 200));
        const int mode = code == 456 ? win::WINDING : win::ALTERNATE;
        EXPECT_EQ(inked(c), polygonMask(star, mode)) << code;
    }
    // Shows that the two modes really differ for this star; otherwise the comparisons above could
    // pass with the mode ignored.
    EXPECT_GT(count(polygonMask(star, win::WINDING)),
              count(polygonMask(star, win::ALTERNATE)) + 500);
}

TEST_F(GdiClip, ClipChangesCostNothingUntilTheNextDrawing) {
    fillPage();  // the first clip
    // Counted from here, so the clip built for the first drawing is not charged to the changes
    // below.
    const int32_t built = port.clipBuilds;
    port.SaveClip();
    // Tracks the intersection beside the port. The loop ends with x 49 to 150 and y 39 to 144; the
    // bottom, for example, comes from i = 160, where y is 0 and h is 150 - 6.
    int left = 0, top = 0, right = 200, bottom = 200;
    for (int i = 0; i < 1000; ++i) {
        const int x = i % 50, y = i % 40, w = 200 - i % 60, h = 150 - i % 7;
        port.IntersectClipRect(B(x, y, w, h));
        left = std::max(left, x);
        top = std::max(top, y);
        right = std::min(right, x + w);
        bottom = std::min(bottom, y + h);
    }
    EXPECT_EQ(port.clipBuilds, built);
    // Wipes the page directly on the DC, past the port. This reaches every pixel only because the
    // thousand changes have not been applied to the DC yet.
    win::PatBlt(canvas.hdc, 0, 0, 200, 200, win::WHITENESS);
    fillPage();
    EXPECT_EQ(port.clipBuilds, built + 1);
    EXPECT_EQ(inked(canvas), maskOf([&](int x, int y) {
                  return x >= left && x < right && y >= top && y < bottom;
              }));
    // Drawing again with an unchanged clip must not build it a second time.
    fillPage();
    EXPECT_EQ(port.clipBuilds, built + 1);
}

}  // namespace
}  // namespace dsq::testing
