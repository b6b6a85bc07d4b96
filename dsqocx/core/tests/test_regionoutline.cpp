// Region outlines: bands to device rows, rows grouped into runs, one closed
// polygon per span of a run.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/regionoutline.h"

namespace dsq {
namespace {

// The cast cuts off what lies below 1/65536; the values used here, such as 0.5 and -1.25, are
// exact.
constexpr Fixed fx(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

// One band in page units; Bands turns it into the fixed-point record.
struct BandSpec {
    double top, bottom;
    std::vector<double> x;
};

// Band records made from whole numbers of page units, and the placement
// that maps them.
class Bands {
  public:
    explicit Bands(std::vector<BandSpec> specs) {
        for (const BandSpec& s : specs) {
            // The x values lie directly behind the band in the same block, where X() finds them,
            // so the block is allocated by size and the band constructed into it.
            void* block = ::operator new(sizeof(RegionBand) + s.x.size() * sizeof(int32_t));
            auto* band = new (block) RegionBand{uint32_t(s.x.size()), fx(s.top), fx(s.bottom)};
            for (size_t j = 0; j < s.x.size(); ++j) band->X()[j] = fx(s.x[j]);
            bands_.push_back(band);
        }
    }
    ~Bands() {
        // The blocks came from a plain operator new and go back through the matching operator
        // delete.
        for (const RegionBand* b : bands_) ::operator delete(const_cast<RegionBand*>(b));
    }
    // Points into this object, which has to outlive every outliner made from it.
    std::span<const RegionBand* const> span() const { return {bands_.data(), bands_.size()}; }

  private:
    std::vector<const RegionBand*> bands_;
};

// One page unit per pixel. The outlines expected below start at 0, so the first two values, 100
// and 200, do not enter them.
constexpr PortPlacement kUnit{100, 200, fx(1), fx(1), fx(1)};

std::vector<Point> outline(RegionOutlinerC& outliner, int32_t i, bool simplify) {
    // The count is set to an impossible value first, because GetOutline has to fill it in.
    int32_t count = -1;
    std::unique_ptr<Point[]> points = outliner.GetOutline(i, count, simplify);
    EXPECT_NE(points, nullptr);
    return std::vector<Point>(points.get(), points.get() + count);
}

TEST(RegionOutline, OneSpanIsAClosedRectangle) {
    Bands bands({{0, 10, {0, 20}}});
    RegionOutlinerC outliner(kUnit, bands.span());
    ASSERT_EQ(outliner.CountOutlines(), 1);
    // Runs down the left edge, along the bottom and up the right edge, and repeats the first point
    // to close the polygon.
    EXPECT_EQ(outline(outliner, 0, true),
              (std::vector<Point>{{0, 0}, {0, 10}, {20, 10}, {20, 0}, {0, 0}}));
}

TEST(RegionOutline, RunsContinueOverTouchingOverlappingRowsOfEqualSpanCounts) {
    // A row continues the run above only if it follows without a gap, has as many spans, and each
    // span overlaps or touches the one in the same place above. Otherwise a new run starts, and
    // each span of a run counts once: two spans over one give 2 + 1 = 3, and a second pair that is
    // apart gives 2 + 2 = 4.
    const struct {
        const char* what;
        std::vector<BandSpec> bands;
        int32_t outlines;
    } cases[] = {
        {"overlapping", {{0, 10, {0, 20}}, {10, 20, {5, 30}}}, 1},
        {"gap between", {{0, 10, {0, 20}}, {11, 20, {5, 30}}}, 2},
        {"two spans over one", {{0, 10, {0, 5, 10, 15}}, {10, 20, {0, 15}}}, 3},
        {"touching at x = 10", {{0, 10, {0, 10}}, {10, 20, {10, 20}}}, 1},
        {"touching from the right", {{0, 10, {10, 20}}, {10, 20, {0, 10}}}, 1},
        {"apart by one", {{0, 10, {0, 10}}, {10, 20, {11, 20}}}, 2},
        {"second pair apart", {{0, 10, {0, 5, 10, 15}}, {10, 20, {0, 5, 16, 20}}}, 4},
        {"a row without spans", {{0, 1, {0, 5}}, {1, 2, {}}, {2, 3, {0, 5}}}, 2},
        {"odd value ignored", {{0, 10, {0, 10, 15}}, {10, 20, {5, 8}}}, 1},
        {"no bands", {}, 0},
    };
    for (const auto& c : cases) {
        Bands bands(c.bands);
        RegionOutlinerC outliner(kUnit, bands.span());
        EXPECT_EQ(outliner.CountOutlines(), c.outlines) << c.what;
        // Asking again must give the same number and not add to the first result.
        EXPECT_EQ(outliner.CountOutlines(), c.outlines) << c.what;
    }
}

TEST(RegionOutline, OutlinesFollowBothEdgesOfTheirRun) {
    Bands bands({{0, 10, {0, 5, 10, 15}}, {10, 20, {0, 15}}, {20, 30, {2, 12}}});
    RegionOutlinerC outliner(kUnit, bands.span());
    // The first row is a run of two spans and gives outlines 0 and 1 from left to right. The other
    // two rows have one overlapping span each and form outline 2.
    ASSERT_EQ(outliner.CountOutlines(), 3);
    EXPECT_EQ(outline(outliner, 0, false),
              (std::vector<Point>{{0, 0}, {0, 10}, {5, 10}, {5, 0}, {0, 0}}));
    EXPECT_EQ(outline(outliner, 1, false),
              (std::vector<Point>{{10, 0}, {10, 10}, {15, 10}, {15, 0}, {10, 0}}));
    // The left edge steps from 0 to 2 at row 20; on the way back up the right edge steps from 12
    // to 15 at the same row.
    EXPECT_EQ(
        outline(outliner, 2, false),
        (std::vector<Point>{
            {0, 10}, {0, 20}, {2, 20}, {2, 30}, {12, 30}, {12, 20}, {15, 20}, {15, 10}, {0, 10}}));
}

TEST(RegionOutline, SimplifiedStaircasesBecomeDiagonals) {
    Bands bands({{0, 1, {0, 10}}, {1, 2, {1, 11}}, {2, 3, {2, 12}}});
    RegionOutlinerC outliner(kUnit, bands.span());
    ASSERT_EQ(outliner.CountOutlines(), 1);
    // On the left the corners between (0, 0) and (2, 2) are dropped, on the right those between
    // (12, 3) and (10, 1). The last upright piece of each side stays, so 13 points become 7.
    EXPECT_EQ(outline(outliner, 0, true),
              (std::vector<Point>{{0, 0}, {2, 2}, {2, 3}, {12, 3}, {10, 1}, {10, 0}, {0, 0}}));
    EXPECT_EQ(outline(outliner, 0, false), (std::vector<Point>{{0, 0},
                                                               {0, 1},
                                                               {1, 1},
                                                               {1, 2},
                                                               {2, 2},
                                                               {2, 3},
                                                               {12, 3},
                                                               {12, 2},
                                                               {11, 2},
                                                               {11, 1},
                                                               {10, 1},
                                                               {10, 0},
                                                               {0, 0}}));
}

TEST(RegionOutline, BandsAreScaledToDeviceUnitsWithRounding) {
    // Two page units per pixel across, half a unit down; halves round away
    // from zero, and a saturated quotient lands at the far edge.
    const PortPlacement placement{0, 0, fx(2), fx(0.5), fx(1)};
    // Across, -3 / 2 = -1.5 becomes -2 and 5 / 2 = 2.5 becomes 3. Down, -1.25 / 0.5 = -2.5 becomes
    // -3. The top of the second band, 20000 / 0.5 = 40000, is too large for the fixed-point format
    // and ends at 32768.
    Bands bands({{-1.25, 1.5, {-3, 5}}, {20000, 20001, {0, 1}}});
    RegionOutlinerC outliner(placement, bands.span());
    ASSERT_EQ(outliner.CountOutlines(), 2);
    EXPECT_EQ(outline(outliner, 0, false),
              (std::vector<Point>{{-2, -3}, {-2, 3}, {3, 3}, {3, -3}, {-2, -3}}));
    // The bottom is 32768 + 2, the top plus the band's scaled height, so the band keeps its two
    // rows even at the limit.
    EXPECT_EQ(outline(outliner, 1, false),
              (std::vector<Point>{{0, 32768}, {0, 32770}, {1, 32770}, {1, 32768}, {0, 32768}}));
}

TEST(RegionOutline, AnIndexOutsideTheOutlinesGivesNothing) {
    Bands bands({{0, 10, {0, 20}}});
    RegionOutlinerC outliner(kUnit, bands.span());
    // With one outline the only valid index is 0, so these are the first one past the end and one
    // below the start.
    for (int32_t i : {1, -1}) {
        // Starts at 5 so that the 0 expected afterwards must have been set by the call.
        int32_t count = 5;
        EXPECT_EQ(outliner.GetOutline(i, count, true), nullptr);
        EXPECT_EQ(count, 0);
    }
}

}  // namespace
}  // namespace dsq
