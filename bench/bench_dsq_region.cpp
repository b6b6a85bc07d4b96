// Scan conversion of the viewer's regions against Qt's QRegion of the same
// device polygons under the winding rule, in the same run (.../vs-qt):
// 3,000 closed polygons flattened from random 10-point curve chains spread
// over a US-Letter page at 300 dpi (text-like shapes), one polygon at a
// time, and one self-intersecting star of 1,001 points.
#include <benchmark/benchmark.h>

#include <QPolygon>
#include <QRegion>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/objects/path.h"
#include "core/objects/region.h"
#include "core/objects/segments.h"
#include "ratio.h"

namespace {

using dsq::Fixed;
using dsq::Point;

// Builds two sets of device polygons once, on first use, and times turning each polygon into a
// region with the viewer's scan converter and with Qt. Every polygon is stored twice, in the form
// each side takes, so neither conversion is timed. One loop serves both sets, adds up the seconds
// of each side separately and reports their ratio at the end.
struct Shapes {
    std::vector<dsq::DevicePolygonList> ours;
    std::vector<QPolygon> theirs;
    size_t bytes = 0;

    // Appends to both lists together, so that index i is the same polygon on both sides; bytes
    // counts its points once, not per copy.
    void Add(const std::vector<Point>& polygon) {
        ours.push_back({polygon});
        QPolygon q;
        for (const Point& p : polygon) q << QPoint(p.x, p.y);
        theirs.push_back(q);
        bytes += polygon.size() * sizeof(Point);
    }
};

// Page points to 16.16 fixed point, truncated toward zero: 1.5 becomes 98304.
Point at(double x, double y) {
    return {static_cast<Fixed>(x * 65536), static_cast<Fixed>(y * 65536)};
}

const Shapes& glyphs() {
    static const Shapes shapes = [] {
        Shapes made;
        // Page units per device pixel in 16.16, the quotient of two 16.16 values; a higher
        // resolution gives a smaller scale and larger polygons.
        const Fixed scale = dsq::FixedDiv(dsq::PointsPerInch, 300 << 16);
        const dsq::PagePlacement placement{0, 0, scale, scale, dsq::kFixedOne};
        std::mt19937 random(96);
        std::uniform_real_distribution<double> x(0, 600), y(0, 780), offset(0, 10);
        for (int i = 0; i < 3000; ++i) {
            const double ox = x(random), oy = y(random);
            // Three curves through 10 points, closed back to the first.
            Point p[10];
            for (Point& q : p) q = at(ox + offset(random), oy + offset(random));
            dsq::PathObjectC path;
            // The constructor takes start, end, then the two controls, so the indices run 0, 3, 1,
            // 2. Neighbouring curves share p[3] and p[6], which keeps the outline in one piece.
            path.AddSegment(new dsq::CurveSegmentC(p[0], p[3], p[1], p[2]));
            path.AddSegment(new dsq::CurveSegmentC(p[3], p[6], p[4], p[5]));
            path.AddSegment(new dsq::CurveSegmentC(p[6], p[9], p[7], p[8]));
            path.AddSegment(new dsq::LineSegmentC(p[9], p[0]));
            dsq::DevicePolygonList list;
            path.GetPolygons(1, placement, list, nullptr);
            for (const auto& polygon : list) made.Add(polygon);
        }
        return made;
    }();
    return shapes;
}

const Shapes& star() {
    static const Shapes shapes = [] {
        Shapes made;
        std::vector<Point> points;
        constexpr int n = 1001;
        for (int i = 0; i < n; ++i) {
            // Stepping by 500 of 1001 positions turns just under half a circle each time: 0, 500,
            // 1000, 499 and so on. As 500 and 1001 have no common factor, every position is
            // visited once, and nearly every edge crosses the others close to the centre.
            const double angle = 2 * M_PI * ((i * 500) % n) / n;
            points.push_back({static_cast<int32_t>(1200 + 1000 * std::cos(angle)),
                              static_cast<int32_t>(1600 + 1000 * std::sin(angle))});
        }
        made.Add(points);
        return made;
    }();
    return shapes;
}

void memcpyGlyphs(benchmark::State& state) {
    bench::memcpyRatio(state, glyphs().bytes);
}

void regionsVersusQt(benchmark::State& state, const Shapes* which) {
    const Shapes& shapes = *which;
    double oursSeconds = 0, theirsSeconds = 0;
    int64_t turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            // Even turns run ours first and odd turns run Qt first, so that neither side always
            // finds the caches as the other left them.
            if ((k == 0) == (turn % 2 == 0)) {
                const auto t0 = bench::Clock::now();
                for (const dsq::DevicePolygonList& list : shapes.ours) {
                    // The region is freed inside the timed span, as the QRegion is on Qt's side.
                    std::unique_ptr<dsq::RegionObjectC> region(
                        dsq::ScanConvertPolygons(list, dsq::kFillWinding));
                    benchmark::DoNotOptimize(region.get());
                }
                oursSeconds += bench::secondsSince(t0);
            } else {
                // Qt's share is kept out of the benchmark's own time, which therefore shows ours
                // alone; the separate clock still measures it for the ratio.
                state.PauseTiming();
                const auto t0 = bench::Clock::now();
                for (const QPolygon& polygon : shapes.theirs) {
                    QRegion region(polygon, Qt::WindingFill);
                    benchmark::DoNotOptimize(region.rectCount());
                }
                theirsSeconds += bench::secondsSince(t0);
                state.ResumeTiming();
            }
        }
        ++turn;
    }
    bench::reportRatioTo(state, "qt", oursSeconds, theirsSeconds, shapes.bytes);
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/dsq-region-glyphs", memcpyGlyphs)
        ->Unit(benchmark::kMillisecond);
    // The argument is evaluated at registration, so the shapes are built at program start even if
    // a filter leaves this benchmark out. A pointer is passed so that the shapes are not copied.
    benchmark::RegisterBenchmark("dsq/region/glyphs/vs-qt", regionsVersusQt, &glyphs())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/region/star1001/vs-qt", regionsVersusQt, &star())
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
