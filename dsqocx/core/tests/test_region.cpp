// The region object: its record byte for byte, copies and drawing, the scan
// conversion of device polygons by both rules (against a point-in-polygon
// model), a path's region and the transform of a region.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/objects/region.h"
#include "objecttesting.h"
#include "render/port/testsupport/recordingport.h"

namespace dsq {
namespace {

using namespace testing;
using testsupport::ByteBuilder;
using testsupport::Written;
using Bytes = std::vector<uint8_t>;

using Owned = std::unique_ptr<RegionObjectC>;

// A plain copy of a band that can be written as a literal and compared, which a RegionBand with
// its x values stored behind it cannot.
struct BandValues {
    int32_t top, bottom;
    std::vector<int32_t> x;
};

Bytes RegionRecord(const Box& bounds, const std::vector<BandValues>& bands) {
    ByteBuilder b;
    // Four 32-bit bounds and a 16-bit band count make 18 bytes. Each band adds a 16-bit x count,
    // top and bottom, 10 bytes, and 4 bytes per x value. Nothing is checked, so tests can also
    // build unusual bands.
    b.i32(bounds.x).i32(bounds.y).i32(bounds.width).i32(bounds.height);
    b.u16(static_cast<uint16_t>(bands.size()));
    for (const BandValues& band : bands) {
        b.u16(static_cast<uint16_t>(band.x.size())).i32(band.top).i32(band.bottom);
        for (int32_t x : band.x) b.i32(x);
    }
    return b.data();
}

std::vector<BandValues> BandsOf(const RegionObjectC& region) {
    std::vector<BandValues> out;
    for (const RegionBand* b : region.Bands()) {
        // The x values are copied, so the result stays as it was when the region is changed later.
        out.push_back({b->top, b->bottom, std::vector<int32_t>(b->X(), b->X() + b->count)});
    }
    return out;
}

// Stands in the namespace of BandValues so that the comparison of vectors and the test macros find
// it by argument lookup.
bool operator==(const BandValues& a, const BandValues& b) {
    return a.top == b.top && a.bottom == b.bottom && a.x == b.x;
}

// Whether the bands cover the unit cell at (x, y) (device units) or the
// point (page units).
bool Covers(const RegionObjectC& region, int64_t x, int64_t y) {
    for (const RegionBand* b : region.Bands()) {
        // Bands are half open: the top row belongs to the band and the bottom row does not, so
        // touching bands share no row.
        if (y < b->top || y >= b->bottom) continue;
        // The x values are taken in pairs. Writing j + 1 < count instead of count - 1 avoids
        // wrapping round at a count of zero and drops an unpaired last value: with 3 values only
        // the first pair is looked at.
        for (uint32_t j = 0; j + 1 < b->count; j += 2) {
            if (x >= b->X()[j] && x < b->X()[j + 1]) return true;
        }
    }
    return false;
}

// Records.

TEST(RegionRecord, ReadsBandsAndWritesTheSameBytes) {
    const Bytes record =
        RegionRecord({fx(1), fx(2), fx(30), fx(4)}, {{fx(2), fx(3), {fx(1), fx(5), fx(10), fx(31)}},
                                                     {fx(3), fx(4), {}},
                                                     {fx(4), fx(6), {fx(7), fx(9), fx(12)}}});
    // Starts at 1 so that the check for 0 shows that ReadTagged has set it and the record was used
    // up.
    uint32_t left = 1;
    auto region = ReadTagged<RegionObjectC>(0xFFC0, record, nullptr, &left);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(left, 0u);
    Box bounds;
    region->GetBounds(bounds);
    EXPECT_EQ(bounds, (Box{fx(1), fx(2), fx(30), fx(4)}));
    const std::vector<BandValues> expected = {{fx(2), fx(3), {fx(1), fx(5), fx(10), fx(31)}},
                                              {fx(3), fx(4), {}},
                                              {fx(4), fx(6), {fx(7), fx(9), fx(12)}}};
    EXPECT_EQ(BandsOf(*region), expected);
    // The empty band is kept and covers nothing; the odd value is unpaired.
    EXPECT_FALSE(Covers(*region, fx(8), fx(3) + 5));
    // The third band pairs 7 with 9, so 8 is covered. The next point, 11, lies between the end of
    // that span and the unpaired 12, and is not.
    EXPECT_TRUE(Covers(*region, fx(8), fx(5)));
    EXPECT_FALSE(Covers(*region, fx(11), fx(5)));
    // Writing keeps the empty band and the unpaired value; dropping either would change the bytes.
    EXPECT_EQ(Written(*region), record);

    Owned copy(static_cast<RegionObjectC*>(region->Clone()));
    EXPECT_TRUE(copy->IsEqual(*region));
    EXPECT_EQ(copy->Bands().size(), 3u);
    // The clone is equal in content but has bands of its own.
    EXPECT_NE(copy->Bands()[0], region->Bands()[0]);
    RegionObjectC fromBands(bounds, region->BandSpan());
    EXPECT_TRUE(fromBands.IsEqual(*region));
    // If the constructor had shared the bands, this change would reach both regions and they would
    // still be equal. The changed value is the unpaired one, so equality compares the stored
    // numbers and not the area covered.
    fromBands.Bands()[2]->X()[2] += 1;
    EXPECT_FALSE(fromBands.IsEqual(*region));
}

// Counts beyond the record's 16 bits: what is written still reads back.
TEST(RegionRecord, OversizedRegionWritesARecordThatReadsBack) {
    std::vector<RegionBand*> bands;
    // 0x10001 bands are two more than a 16-bit count can express. They have no x values and lie
    // one below the other, so the top of a band is also its index.
    for (int32_t i = 0; i < 0x10001; ++i) bands.push_back(NewRegionBand(0, i, i + 1));
    // The vector holds plain pointers, so the band that is replaced has to be freed by hand.
    FreeRegionBand(bands[1]);
    bands[1] = NewRegionBand(70000, 1, 2);
    // Each x value equals its index, which makes it visible below how many were kept.
    for (uint32_t j = 0; j < 70000; ++j) bands[1]->X()[j] = static_cast<int32_t>(j);
    RegionObjectC region;
    // The bands are handed over with the vector; the test does not free them afterwards.
    region.SetBands({0, 0, fx(10), fx(10)}, std::move(bands));
    const Bytes record = Written(region);
    uint32_t left = 1;
    auto back = ReadTagged<RegionObjectC>(0xFFC0, record, nullptr, &left);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(left, 0u);
    // The count is held at 0xFFFF, so the last band kept has index and top 0xFFFE.
    ASSERT_EQ(back->Bands().size(), 0xFFFFu);
    EXPECT_EQ(back->Bands().back()->top, 0xFFFE);
    const RegionBand& wide = *back->Bands()[1];
    // One less than the 16-bit maximum: an even count keeps the values in pairs. The bands behind
    // this one can only be read correctly if exactly as many values were written as the count
    // says.
    ASSERT_EQ(wide.count, 0xFFFEu);
    EXPECT_EQ(wide.X()[0xFFFD], 0xFFFD);
}

TEST(RegionRecord, NoBandsReadsBoundsAndCountAndPaintsWithStoredBounds) {
    const Bytes record = RegionRecord({fx(1), fx(2), fx(3), fx(4)}, {});
    // Bounds and band count alone: 4 * 4 + 2 bytes.
    EXPECT_EQ(record.size(), 18u);
    auto region = ReadTagged<RegionObjectC>(0xFFC0, record);
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(region->Bands().empty());
    EXPECT_EQ(Written(*region), record);
    RecordingPortC port;
    // Far outside the page clip: a region is painted without a test.
    port.pageClip = {fx(500), fx(500), fx(1), fx(1)};
    region->Draw(port);
    // Stops the test if nothing was drawn, since back() must not be called on an empty list.
    ASSERT_FALSE(port.Calls().empty());
    EXPECT_EQ(port.Calls().back().slot, 38);
    // The port is given the region object itself.
    EXPECT_EQ(port.Calls().back().object, region.get());
}

TEST(RegionRecord, CutAndOversizedRecordsAreInvalid) {
    // The record has 18 + 10 + 8 = 36 bytes. The cuts leave it empty or end it in the bounds, the
    // band count, the x count, the bottom of the band and the last x value.
    const Bytes whole = RegionRecord({0, 0, fx(1), fx(1)}, {{0, fx(1), {0, fx(1)}}});
    for (size_t cut :
         {size_t{0}, size_t{10}, size_t{17}, size_t{19}, size_t{25}, whole.size() - 1}) {
        const Bytes part(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
        EXPECT_TRUE(FailsAsInvalidFile([&] { ReadTagged<RegionObjectC>(0xFFC0, part); })) << cut;
    }
    // Both counts claim 0xFFFF entries, but the data ends after the first band's top and bottom.
    ByteBuilder many;
    many.i32(0).i32(0).i32(0).i32(0).u16(0xFFFF).u16(0xFFFF).i32(0).i32(0);
    EXPECT_TRUE(FailsAsInvalidFile([&] { ReadTagged<RegionObjectC>(0xFFC0, many.data()); }));
}

// Scan conversion.

RegionObjectC* Convert(std::vector<std::vector<Point>> polygons, int32_t rule) {
    // Lets a test write polygons as nested braces. The caller owns the region returned, which may
    // be null.
    return ScanConvertPolygons(polygons, rule);
}

TEST(ScanConversion, TriangleGivesOneTwoBoundaryBandPerRowAboveItsLargestY) {
    for (int32_t rule : {kFillAlternate, kFillWinding}) {
        Owned region(Convert({{{2, 1}, {12, 9}, {0, 9}}}, rule));
        ASSERT_NE(region, nullptr);
        // The rows run from the smallest y, 1, up to but not including the largest, 9. A triangle
        // does not overlap itself, so both rules agree.
        ASSERT_EQ(region->Bands().size(), 8u) << rule;
        for (size_t i = 0; i < 8; ++i) {
            const RegionBand& b = *region->Bands()[i];
            EXPECT_EQ(b.top, static_cast<int32_t>(1 + i));
            EXPECT_EQ(b.bottom, b.top + 1);
            EXPECT_EQ(b.count, 2u);
        }
        Box bounds;
        region->GetBounds(bounds);
        EXPECT_EQ(bounds.y, 1);
        EXPECT_EQ(bounds.height, 8);
    }
}

TEST(ScanConversion, OverlappingSquaresByRule) {
    const std::vector<std::vector<Point>> squares = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                                     {{5, 5}, {15, 5}, {15, 15}, {5, 15}}};
    Owned winding(ScanConvertPolygons(squares, kFillWinding));
    Owned alternate(ScanConvertPolygons(squares, kFillAlternate));
    // Rows 0 to 14 each give a band of their own; equal neighbouring rows are not joined here.
    ASSERT_EQ(winding->Bands().size(), 15u);
    ASSERT_EQ(alternate->Bands().size(), 15u);
    for (size_t i = 0; i < 15; ++i) {
        // The squares share rows 5 to 9. There the alternate rule leaves out the common part from
        // 5 to 10 and gets two spans, while the winding rule joins both squares into one.
        const bool overlap = i >= 5 && i < 10;
        EXPECT_EQ(winding->Bands()[i]->count, 2u) << i;
        EXPECT_EQ(alternate->Bands()[i]->count, overlap ? 4u : 2u) << i;
    }
    EXPECT_EQ(BandsOf(*winding)[7], (BandValues{7, 8, {0, 15}}));
    EXPECT_EQ(BandsOf(*alternate)[7], (BandValues{7, 8, {0, 5, 10, 15}}));
    Box bounds;
    winding->GetBounds(bounds);
    EXPECT_EQ(bounds, (Box{0, 0, 15, 15}));
}

TEST(ScanConversion, DegenerateInputs) {
    Owned line(Convert({{{0, 4}, {20, 4}}}, kFillWinding));
    ASSERT_NE(line, nullptr);
    // A horizontal line crosses no row, so the region exists but has no bands, and its bounds are
    // zero instead of those of the line. No polygons at all give a null pointer.
    EXPECT_TRUE(line->Bands().empty());
    Box bounds;
    line->GetBounds(bounds);
    EXPECT_EQ(bounds, (Box{0, 0, 0, 0}));
    EXPECT_EQ(Convert({}, kFillWinding), nullptr);
    // Rows beyond the limit give no region.
    EXPECT_EQ(Convert({{{0, 0}, {10, 0}, {10, 1 << 21}}}, kFillWinding), nullptr);
    // The difference of these y values does not fit into 32 bits, so the limit on rows has to hold
    // for such extents as well.
    EXPECT_EQ(Convert({{{0, INT32_MIN}, {10, INT32_MAX}, {-10, 0}}}, kFillAlternate), nullptr);
    Owned atLimit(Convert({{{0, 0}, {3, 0}, {3, (1 << 20) - 1}}}, kFillWinding));
    ASSERT_NE(atLimit, nullptr);
    // The largest y is 1048575 and its row is excluded, which leaves exactly that many rows from 0
    // on.
    EXPECT_EQ(atLimit->Bands().size(), static_cast<size_t>((1 << 20) - 1));
}

// Point in polygon by the rule, and the distance of a point to the edges.
bool Inside(const std::vector<Point>& p, double x, double y, int32_t rule) {
    int winding = 0, crossings = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Point& a = p[i];
        // The last point is joined to the first, so polygons need not repeat their start.
        const Point& b = p[(i + 1) % p.size()];
        // One end counts as on the ray's side and the other does not, so a shared corner is not
        // counted twice. Horizontal edges fail this test, which keeps the division below from
        // dividing by zero.
        if ((a.y <= y) != (b.y <= y)) {
            const double t = (y - a.y) / static_cast<double>(b.y - a.y);
            if (a.x + t * (b.x - a.x) > x) {
                ++crossings;
                winding += b.y > a.y ? 1 : -1;
            }
        }
    }
    return rule == kFillAlternate ? (crossings & 1) != 0 : winding != 0;
}

double Distance(const std::vector<Point>& p, double x, double y) {
    double best = 1e300;
    for (size_t i = 0; i < p.size(); ++i) {
        const double ax = p[i].x, ay = p[i].y;
        const double bx = p[(i + 1) % p.size()].x, by = p[(i + 1) % p.size()].y;
        const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
        // Neighbouring random points can coincide; such an edge has no length and is treated as a
        // point.
        double t = len == 0 ? 0 : ((x - ax) * dx + (y - ay) * dy) / len;
        // Keeps the nearest point on the edge itself and not on the line beyond its ends.
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
    }
    return best;
}

TEST(ScanConversion, RandomPolygonsMatchPointInPolygonAwayFromEdges) {
    // A fixed seed repeats the same polygons on every run with the same library, so a reported
    // failure can be found again.
    std::mt19937 random(96);
    // Up to 50 random corners in a square of 200 let polygons cross themselves, which is where the
    // two rules differ.
    std::uniform_int_distribution<int32_t> coordinate(0, 199), size(3, 50);
    int64_t checked = 0;
    for (int polygon = 0; polygon < 500; ++polygon) {
        std::vector<Point> points(static_cast<size_t>(size(random)));
        for (Point& p : points) p = {coordinate(random), coordinate(random)};
        for (int32_t rule : {kFillAlternate, kFillWinding}) {
            Owned region(ScanConvertPolygons({points}, rule));
            ASSERT_NE(region, nullptr);
            for (int sample = 0; sample < 300; ++sample) {
                const int32_t x = coordinate(random), y = coordinate(random);
                // Device points name pixel centres: pixel (x, y) is centred
                // on the point (x, y).
                const double cx = x, cy = y;
                // Within one pixel of an edge the rounding of the conversion decides, and the
                // exact model may differ.
                if (Distance(points, cx, cy) <= 1.0) continue;
                ++checked;
                ASSERT_EQ(Covers(*region, x, y), Inside(points, cx, cy, rule))
                    << "polygon " << polygon << " rule " << rule << " at " << x << "," << y;
            }
        }
    }
    // At most 500 * 2 * 300 = 300000 samples are drawn. Demanding 100000 makes sure the distance
    // test has not thrown most of the work away.
    EXPECT_GT(checked, 100000);
}

TEST(PathToRegion, OneClosedSquareIsOneBand) {
    PathObjectC path;
    const Point square[5] = {pt(1, 2), pt(11, 2), pt(11, 7), pt(1, 7), pt(1, 2)};
    path.AddSegment(new PolylineSegmentC(5, square));
    Owned region(path.ToRegion(1, kFillWinding, {0, 0, kFixedOne, kFixedOne, kFixedOne}));
    ASSERT_NE(region, nullptr);
    // The five equal rows 2 to 6 become one band from 2 to 7, unlike ScanConvertPolygons, which
    // gives one band per row.
    EXPECT_EQ(BandsOf(*region), (std::vector<BandValues>{{2, 7, {1, 11}}}));
    Box bounds;
    region->GetBounds(bounds);
    EXPECT_EQ(bounds, (Box{1, 2, 10, 5}));

    PathObjectC triangle;
    const Point three[4] = {pt(0, 0), pt(10, 10), pt(0, 10), pt(0, 0)};
    triangle.AddSegment(new PolylineSegmentC(4, three));
    Owned converted(triangle.ToRegion(1, kFillAlternate, {0, 0, kFixedOne, kFixedOne, kFixedOne}));
    ASSERT_NE(converted, nullptr);
    // The sloping edge moves by one in every row, so no two neighbours are equal and all ten rows
    // stay separate.
    EXPECT_EQ(converted->Bands().size(), 10u);
}

TEST(RegionTransform, RotatedLShapeCoversTheRotatedLInPageUnits) {
    const Fixed unit = fx(0.24);
    auto page = PageWithUnit(unit, unit);
    // An L of device units 300 dpi: a 100 x 20 bar over a 20 x 80 stem, in
    // page units.
    auto band = [&](int32_t top, int32_t bottom, std::vector<int32_t> xs) {
        // The list was passed by value and can be scaled in place.
        for (int32_t& x : xs) x *= unit;
        return BandValues{top * unit, bottom * unit, xs};
    };
    const std::vector<BandValues> l = {band(10, 30, {10, 110}), band(30, 110, {10, 30})};
    const Bytes record = RegionRecord({10 * unit, 10 * unit, 100 * unit, 100 * unit}, l);
    auto region = ReadTagged<RegionObjectC>(0xFFC0, record, page.get());
    ASSERT_NE(region, nullptr);
    region->SetOwner(page.get(), 3);
    // Transform changes the region in place, so the unrotated shape is kept for the comparison
    // below.
    Owned original(static_cast<RegionObjectC*>(region->Clone()));
    const Fixed height = fx(792.0);
    // (x, y) to (height - y, x): a quarter turn, then back onto the page.
    const TransformC rotate(0, kFixedOne, -kFixedOne, 0, height, 0);
    region->Transform(rotate);

    Box bounds;
    region->GetBounds(bounds);
    const double u = 0.24;
    // The L reaches from 10 to 110 device units both ways. Its largest y becomes the smallest x,
    // and its x range becomes the y range. Two device units are allowed for rounding.
    EXPECT_NEAR(bounds.x / 65536.0, 792.0 - 110 * u, 2 * u);
    EXPECT_NEAR(bounds.y / 65536.0, 10 * u, 2 * u);
    EXPECT_NEAR(bounds.width / 65536.0, 100 * u, 2 * u);
    EXPECT_NEAR(bounds.height / 65536.0, 100 * u, 2 * u);

    std::mt19937 random(12);
    // The square of 130 device units goes beyond the L on every side, so points outside it are
    // drawn too.
    std::uniform_real_distribution<double> where(0.0, 130 * u);
    int inside = 0, checked = 0;
    // Only points that pass the edge test are counted, so 1000 comparisons are made however many
    // are rejected.
    while (checked < 1000) {
        const double px = where(random), py = where(random);
        // Away from the edges of the L (every edge lies on a multiple of
        // 10 device units here).
        const double dx = px / u, dy = py / u;
        if (std::fabs(dx - std::round(dx / 10) * 10) < 2 ||
            std::fabs(dy - std::round(dy / 10) * 10) < 2) {
            continue;
        }
        ++checked;
        const bool inL =
            Covers(*original, static_cast<int64_t>(px * 65536), static_cast<int64_t>(py * 65536));
        // The rotated point of (px, py).
        const double rx = 792.0 - py, ry = px;
        EXPECT_EQ(
            Covers(*region, static_cast<int64_t>(rx * 65536), static_cast<int64_t>(ry * 65536)),
            inL)
            << px << "," << py;
        inside += inL ? 1 : 0;
    }
    // The L fills 3600 of 16900 square device units, so about 210 hits are expected. The wide
    // limits only catch a region that covers nearly nothing or everything.
    EXPECT_GT(inside, 100);
    EXPECT_LT(inside, 900);
}

}  // namespace
}  // namespace dsq
