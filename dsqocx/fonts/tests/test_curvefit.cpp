// Curve fitting: runs of points into lines and cubic curves within the
// font's tolerance, the curves' subdivision depths and the direction
// classes of the breaks.
#include <gtest/gtest.h>

#include <cmath>

#include "fonts/testsupport/recdriver.h"

namespace {

using namespace dsq;
using namespace dsqtest;

class Fit : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(0, t.open(20000));
        // The fitter adds its output to the contour the recorder points at, so this must be set
        // before a test calls it. The contour belongs to the fixture and starts out empty for each
        // test.
        t.rc->contour = &contour;
        t.rc->resolutionAccuracy = 1000 * 262;
    }
    // The contour's entries in the order they were added.
    std::vector<ContourPoint> entries() const {
        std::vector<ContourPoint> v(contour.points, contour.points + contour.pointCount);
        // Reading the array backwards makes e[0] the entry nearest the start of the run and
        // e.back() its end point, which is what the tests below rely on.
        return {v.rbegin(), v.rend()};
    }
    TestRecorder t;
    RecContour contour{};
};

// Each tuple is x, y and the point's flags; the other three fields stay zero. Coordinates are
// narrowed to 16 bits, so they must lie between -32768 and 32767.
std::vector<IntakePoint> points(std::initializer_list<std::tuple<int, int, int>> list) {
    std::vector<IntakePoint> v;
    for (const auto& [x, y, f] : list)
        v.push_back(
            {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(f), 0, 0, 0});
    return v;
}

TEST_F(Fit, PointsOnALineGiveOneLine) {
    std::vector<IntakePoint> q = points({{0, 0, 0}, {10, 10, 0}, {20, 20, 0}, {35, 35, 0}});
    // After the points and their count come the direction at the start, the direction at the end
    // and the flags for the last entry. Here (15, 15) is the step from (20, 20) to (35, 35). The
    // start point itself is not added, and the two inner points vanish into the line.
    ASSERT_EQ(0, CurveFitRun(t.rc, q.data(), 4, 10, 10, 15, 15, 0x80));
    const std::vector<ContourPoint> e = entries();
    ASSERT_EQ(1u, e.size());
    EXPECT_EQ(35, e[0].x);
    EXPECT_EQ(35, e[0].y);
    EXPECT_EQ(0x80, e[0].flags);
}

TEST_F(Fit, FourPointsWithTwoControlsAreThatCubic) {
    std::vector<IntakePoint> q = points({{0, 0, 0}, {300, 0, 3}, {600, 400, 3}, {600, 800, 0}});
    ASSERT_EQ(0, CurveFitRun(t.rc, q.data(), 4, 300, 0, 0, 400, 0x20));
    const std::vector<ContourPoint> e = entries();
    ASSERT_EQ(3u, e.size());
    // CurveDepth takes the two controls and the end relative to the curve's start. The run starts
    // at (0, 0), so its coordinates can be passed as they are.
    const int depth = CurveDepth(300, 0, 600, 400, 600, 800);
    EXPECT_GT(depth, 1);
    EXPECT_EQ(300, e[0].x);
    EXPECT_EQ(0, e[0].y);
    // Bit 16 marks a control point and the bits below it carry the subdivision depth, the same in
    // both controls. The end point carries the caller's flags instead.
    EXPECT_EQ(16 + depth, e[0].flags);
    EXPECT_EQ(600, e[1].x);
    EXPECT_EQ(400, e[1].y);
    EXPECT_EQ(16 + depth, e[1].flags);
    EXPECT_EQ(600, e[2].x);
    EXPECT_EQ(800, e[2].y);
    EXPECT_EQ(0x20, e[2].flags);
}

TEST_F(Fit, QuarterCircleBecomesOneCubicWithinTolerance) {
    std::vector<IntakePoint> q;
    // Steps of 6 degrees give 16 points from (1000, 0) to (0, 1000). The directions passed below,
    // (0, 100) and (-100, 0), are the circle's tangents at those two ends.
    for (int deg = 0; deg <= 90; deg += 6) {
        const double a = deg * M_PI / 180;
        q.push_back({static_cast<int16_t>(std::lround(1000 * std::cos(a))),
                     static_cast<int16_t>(std::lround(1000 * std::sin(a))), 0, 0, 0, 0});
    }
    const int n = static_cast<int>(q.size());
    ASSERT_EQ(0, CurveFitRun(t.rc, q.data(), n, 0, 100, -100, 0, 0));
    const std::vector<ContourPoint> e = entries();
    ASSERT_EQ(3u, e.size());
    // The control points lie on the tangents through (1000, 1000).
    EXPECT_EQ(1000, e[0].x);
    EXPECT_EQ(1000, e[1].y);
    // The low four bits hold the depth, which is not at issue here, so they are masked off.
    EXPECT_EQ(16, e[0].flags & 0xF0);
    // Every point lies within 4 units of the curve.
    for (const IntakePoint& p : q) {
        double best = 1e9;
        for (int i = 0; i <= 2000; ++i) {
            const double s = i / 2000.0, r = 1 - s;
            // The end's term is missing from x and the start's from y, because the curve ends at x
            // = 0 and starts at y = 0.
            const double x = r * r * r * 1000 + 3 * r * r * s * e[0].x + 3 * r * s * s * e[1].x;
            const double y = 3 * r * r * s * e[0].y + 3 * r * s * s * e[1].y + s * s * s * 1000;
            best = std::min(best, std::hypot(x - p.x, y - p.y));
        }
        EXPECT_LE(best, 4.0) << p.x << " " << p.y;
    }
}

// The distance from a point to the pieces of a fitted run from `start`.
double distanceToPieces(const std::vector<ContourPoint>& e, double sx, double sy, double px,
                        double py) {
    double best = 1e9, x0 = sx, y0 = sy;
    for (size_t i = 0; i < e.size();) {
        const bool curve = e[i].flags & 16;
        // A curve takes three entries, two controls and an end, and a line takes one. With a curve
        // at i = 0, end is 2 and the next piece begins at 3. A control with bit 16 must therefore
        // have two more entries after it.
        const size_t end = curve ? i + 2 : i;
        for (int k = 0; k <= 400; ++k) {
            const double s = k / 400.0, r = 1 - s;
            double x, y;
            if (curve) {
                x = r * r * r * x0 + 3 * r * r * s * e[i].x + 3 * r * s * s * e[i + 1].x +
                    s * s * s * e[end].x;
                y = r * r * r * y0 + 3 * r * r * s * e[i].y + 3 * r * s * s * e[i + 1].y +
                    s * s * s * e[end].y;
            } else {
                x = r * x0 + s * e[end].x;
                y = r * y0 + s * e[end].y;
            }
            best = std::min(best, std::hypot(x - px, y - py));
        }
        // The pieces store no start of their own: each begins where the one before it ended, and
        // the first at (sx, sy).
        x0 = e[end].x, y0 = e[end].y;
        i = end + 1;
    }
    return best;
}

TEST_F(Fit, RunsThatDoNotFitAreSplitAndStayWithinTolerance) {
    // A quarter of the curve x^4 + y^4 = 1000^4: too square for one cubic.
    std::vector<IntakePoint> q;
    for (int i = 0; i <= 60; ++i) {
        const double a = i * M_PI / 120;
        const double c = std::cos(a), s = std::sin(a);
        q.push_back({static_cast<int16_t>(std::lround(1000 * std::sqrt(c))),
                     static_cast<int16_t>(std::lround(1000 * std::sqrt(s))), 0, 0, 0, 0});
    }
    const int n = static_cast<int>(q.size());
    // The fitter gets a pointer through which it may change the points, so the distances are
    // measured against this untouched copy.
    const std::vector<IntakePoint> given = q;
    ASSERT_EQ(0, CurveFitRun(t.rc, q.data(), n, 0, 100, -100, 0, 0x80));
    const std::vector<ContourPoint> e = entries();
    // A single cubic gives exactly three entries, so more than three shows that the run was split.
    ASSERT_GT(e.size(), 3u);
    EXPECT_EQ(0, e.back().x);
    EXPECT_EQ(1000, e.back().y);
    EXPECT_EQ(0x80, e.back().flags);
    int curves = 0;
    for (size_t i = 0; i + 1 < e.size(); ++i) curves += (e[i].flags & 16) != 0;
    EXPECT_GE(curves, 2);
    for (const IntakePoint& p : given)
        EXPECT_LE(distanceToPieces(e, 1000, 0, p.x, p.y), 4.5) << p.x << " " << p.y;
}

TEST(CurveDepth, FlatnessGivesTheDepth) {
    EXPECT_EQ(0, CurveDepth(60, 30, 140, 70, 200, 100));   // on the chord
    EXPECT_EQ(0, CurveDepth(101, 50, 150, 75, 200, 100));  // 0.45 units off
    EXPECT_EQ(1, CurveDepth(30, 1, 60, 1, 100, 0));        // one unit off
    EXPECT_EQ(1, CurveDepth(-30, -1, -60, -1, -100, 0));   // mirrored
    int previous = 1;
    // From 50 to 12,800 the size grows 256 times. Halving a curve cuts its distance from the chord
    // to about a quarter, so this takes about four more levels. Starting from at least 1, the last
    // depth must reach 5.
    for (int size : {50, 200, 800, 3200, 12800}) {
        const int d = CurveDepth(size * 55 / 100, 0, size, size * 45 / 100, size, size);
        EXPECT_GE(d, previous) << size;
        previous = d;
    }
    EXPECT_GE(previous, 5);
}

TEST(IntSqrt, RoundsDownAndTakesLongVectors) {
    // The two products exceed 32 bits: twice 65535 squared is about 8.6 billion, the squared
    // length of a vector spanning the 16-bit range both ways. The root of 1 << 62 is 2^31, and the
    // square of the next number still fits in 64 bits, so the check itself cannot overflow.
    for (uint64_t v : {0ull, 1ull, 2ull, 3ull, 4ull, 99ull, 100ull, 4294967295ull,
                       2ull * 65534 * 65534, 2ull * 65535 * 65535 + 7, 1ull << 62}) {
        const uint64_t r = IntSqrt(v);
        EXPECT_LE(r * r, v) << v;
        EXPECT_GT((r + 1) * (r + 1), v) << v;
    }
}

// Each case gives the direction into the break, the direction out of it and the expected bits. The
// low bits grade how far a direction leans from its axis, in steps of 4 for the incoming one and
// of 1 for the outgoing one: (3, 100) gives 4 * 1, (10, 100) gives 4 * 2 and (24, 100) gives 4 *
// 3. At (100, 30) and beyond, no class is set.
TEST(CurveClasses, DirectionsOfTheBreak) {
    struct Case {
        int ix, iy, ox, oy;
        uint16_t classes;
    } cases[] = {
        {0, 100, 100, 0, 0x8000 | 0x1000},
        {-100, 0, 0, -5, 0x2000 | 0x800 | 0x4000},
        {3, 100, -100, 4, 0x8000 | 4 * 1 | 0x1000 | 0x400 | 1},
        {10, 100, 100, 30, 0x8000 | 4 * 2},
        {24, 100, 100, 20, 0x8000 | 4 * 3 | 0x1000 | 3},
        {100, 100, 100, 60, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.classes, CurveDirectionClasses(c.ix, c.iy, c.ox, c.oy)) << c.ix << " " << c.iy;
}

TEST_F(Fit, FinishSegmentFitsFromBreakToBreak) {
    std::vector<IntakePoint> buffer =
        points({{0, 0, 0}, {10, 10, 0}, {20, 20, 0}, {30, 30, 0}, {40, 40, 0}, {50, 30, 0}});
    t.rc->pointBuffer = buffer.data();
    t.rc->pointCount = 6;
    BreakRecord first{&buffer[1], 10, 10, 10, 10, 0x20};
    // The first break only marks where a run begins, so nothing is added yet. The second closes
    // the run over buffer[1] to buffer[4], four points on one line.
    ASSERT_EQ(0, CurveFinishSegment(t.rc, &first));
    EXPECT_EQ(0, contour.pointCount);
    BreakRecord second{&buffer[4], 10, 10, 10, -10, 0x80};
    ASSERT_EQ(0, CurveFinishSegment(t.rc, &second));
    const std::vector<ContourPoint> e = entries();
    ASSERT_EQ(1u, e.size());
    EXPECT_EQ(40, e[0].x);
    EXPECT_EQ(0x80, e[0].flags & 0xFF);
    EXPECT_EQ(second.kind, e[0].flags);
    // The run's points are gone: the break point is where the run began.
    EXPECT_EQ(3, t.rc->pointCount);
    EXPECT_EQ(40, buffer[1].x);
    EXPECT_EQ(50, buffer[2].x);
}

}  // namespace
