// Curve flattening of the viewer's paths: GetPolygons of a path of 10,000
// random curves 12 points across, each its own sub-path, on a US-Letter
// page at 300 and 1200 dpi, against Qt's QPainterPath::toSubpathPolygons of
// the same curves in the same device pixels (.../vs-qt). The two rules emit
// different numbers of points (ours halves until a piece is under about
// two pixels, Qt until it is flat), so the ratio is of the time per emitted
// point; both counts are reported.
#include <benchmark/benchmark.h>

#include <QPainterPath>
#include <QPolygonF>
#include <cstdint>
#include <random>
#include <vector>

#include "core/objects/path.h"
#include "core/objects/segments.h"
#include "ratio.h"

namespace {

using dsq::Fixed;
using dsq::Point;

constexpr int kCurves = 10000;
constexpr size_t kBytes = kCurves * 4 * sizeof(Point);

struct Curves {
    // start, first control, second control, end of each curve.
    std::vector<Point> points;
};

const Curves& curves() {
    static const Curves c = [] {
        Curves made;
        std::mt19937 random(94);
        std::uniform_real_distribution<double> x(0, 600), y(0, 780), offset(0, 12);
        for (int i = 0; i < kCurves; ++i) {
            const double ox = x(random), oy = y(random);
            for (int k = 0; k < 4; ++k) {
                made.points.push_back({static_cast<Fixed>((ox + offset(random)) * 65536),
                                       static_cast<Fixed>((oy + offset(random)) * 65536)});
            }
        }
        return made;
    }();
    return c;
}

dsq::PathObjectC* ourPath() {
    static dsq::PathObjectC* path = [] {
        auto* made = new dsq::PathObjectC;
        const std::vector<Point>& p = curves().points;
        for (size_t i = 0; i < p.size(); i += 4) {
            made->AddSegment(new dsq::CurveSegmentC(p[i], p[i + 3], p[i + 1], p[i + 2]));
            made->AddSegment(new dsq::SubpathBreakC);
        }
        return made;
    }();
    return path;
}

QPainterPath qtPath(Fixed scale) {
    const std::vector<Point>& p = curves().points;
    auto device = [&](const Point& q) {
        return QPointF(static_cast<double>(q.x) / scale, static_cast<double>(q.y) / scale);
    };
    QPainterPath path;
    for (size_t i = 0; i < p.size(); i += 4) {
        path.moveTo(device(p[i]));
        path.cubicTo(device(p[i + 1]), device(p[i + 2]), device(p[i + 3]));
    }
    return path;
}

void memcpyCurves(benchmark::State& state) {
    bench::memcpyRatio(state, kBytes);
}

void flattenVersusQt(benchmark::State& state, int32_t dpi) {
    const Fixed scale = dsq::FixedDiv(dsq::PointsPerInch, dpi << 16);
    const dsq::PagePlacement placement{0, 0, scale, scale, dsq::kFixedOne};
    const dsq::PathObjectC& path = *ourPath();
    const QPainterPath theirPath = qtPath(scale);
    dsq::DevicePolygonList polygons;
    double oursSeconds = 0, theirsSeconds = 0;
    int64_t oursPoints = 0, theirsPoints = 0;
    int64_t turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (turn % 2 == 0)) {
                const auto t0 = bench::Clock::now();
                path.GetPolygons(1, placement, polygons, nullptr);
                benchmark::ClobberMemory();
                oursSeconds += bench::secondsSince(t0);
                for (const auto& polygon : polygons) oursPoints += std::ssize(polygon);
            } else {
                state.PauseTiming();
                const auto t0 = bench::Clock::now();
                const QList<QPolygonF> theirs = theirPath.toSubpathPolygons();
                benchmark::ClobberMemory();
                theirsSeconds += bench::secondsSince(t0);
                for (const QPolygonF& polygon : theirs) theirsPoints += polygon.size();
                state.ResumeTiming();
            }
        }
        ++turn;
    }
    if (oursPoints == 0 || theirsPoints == 0) return;
    const double runs = static_cast<double>(state.iterations());
    state.counters["points"] = static_cast<double>(oursPoints) / runs;
    state.counters["qt_points"] = static_cast<double>(theirsPoints) / runs;
    bench::reportRatioTo(state, "qt", oursSeconds / static_cast<double>(oursPoints),
                         theirsSeconds / static_cast<double>(theirsPoints), kBytes);
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/dsq-flatten-curves", memcpyCurves)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/flatten/300dpi/vs-qt", flattenVersusQt, 300)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/flatten/1200dpi/vs-qt", flattenVersusQt, 1200)
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
