// The quality of flattened curves: the polyline of the device points stays
// within 1.5 pixels of the exact curve (taken in floating point, both ways),
// its consecutive points differ and it ends at the curve's end; and the
// point budget of a call holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/objects/path.h"
#include "core/objects/segments.h"
#include "objecttesting.h"

namespace dsq {
namespace {

using namespace testing;

constexpr double kLimit = 1.5;
// Nearer than this, a match near the last one is taken as it is; farther,
// the whole grid is searched.
constexpr double kSure = 1.0;

struct Vec {
    double x, y;
};

double distance2(Vec a, Vec b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

double segmentDistance(Vec p, Vec a, Vec b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double s = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    s = std::clamp(s, 0.0, 1.0);
    return std::sqrt(distance2(p, {a.x + s * dx, a.y + s * dy}));
}

// The exact curve in device pixels.
struct Bezier {
    Vec p[4];
    Vec At(double t) const {
        const double u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        return {a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x,
                a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
    }
};

// Indexes of items by the cells of a square grid they cover, sorted by
// cell once all are added.
class Grid {
  public:
    explicit Grid(double cell) : cell_(cell) {}

    void Add(double l, double t, double r, double b, int item) {
        for (int64_t row = cellOf(t); row <= cellOf(b); ++row) {
            for (int64_t col = cellOf(l); col <= cellOf(r); ++col) {
                entries_.push_back({key(row, col), item});
            }
        }
    }
    void Finish() { std::sort(entries_.begin(), entries_.end()); }
    // The items of the cell of the point and of the cells reach around it.
    template <typename Visit>
    void Near(Vec p, int reach, Visit visit) const {
        const int64_t row = cellOf(p.y), col = cellOf(p.x);
        for (int64_t r = row - reach; r <= row + reach; ++r) {
            for (int64_t c = col - reach; c <= col + reach; ++c) {
                const int64_t k = key(r, c);
                auto it = std::lower_bound(entries_.begin(), entries_.end(),
                                           std::pair<int64_t, int>{k, INT32_MIN});
                for (; it != entries_.end() && it->first == k; ++it) visit(it->second);
            }
        }
    }

  private:
    int64_t cellOf(double v) const { return static_cast<int64_t>(std::floor(v / cell_)); }
    static int64_t key(int64_t row, int64_t col) { return row * (int64_t{1} << 32) + col; }

    double cell_;
    std::vector<std::pair<int64_t, int>> entries_;
};

// The largest distance from the curve to the polyline and back. Both run
// along the curve, so each lookup tries the neighbourhood of the last match
// first and the whole grid only when that is too far.
double farthest(const Bezier& curve, std::vector<Vec> line) {
    if (line.size() < 2) line = {line[0], line[0]};
    double leg = 0;
    for (int i = 1; i < 4; ++i)
        leg = std::max(leg, std::sqrt(distance2(curve.p[i], curve.p[i - 1])));
    const int segmentCount = static_cast<int>(line.size()) - 1;
    auto toSegment = [&](Vec p, int i) {
        return segmentDistance(p, line[static_cast<size_t>(i)], line[static_cast<size_t>(i) + 1]);
    };

    // Curve to polyline: samples no more than 0.25 pixels apart.
    std::unique_ptr<Grid> segments;
    const int n = static_cast<int>(std::ceil(3 * leg / 0.25)) + 1;
    std::vector<Vec> samples(static_cast<size_t>(n) + 1);
    // The samples each segment is nearest to.
    std::vector<int> first(static_cast<size_t>(segmentCount), INT32_MAX);
    std::vector<int> last(static_cast<size_t>(segmentCount), -1);
    double worst = 0;
    int j = 0;
    for (int k = 0; k <= n; ++k) {
        const Vec p = samples[static_cast<size_t>(k)] = curve.At(static_cast<double>(k) / n);
        double best = 1e18;
        int at = j;
        for (int i = std::max(j - 2, 0); i <= std::min(j + 4, segmentCount - 1); ++i) {
            const double d = toSegment(p, i);
            if (d < best) best = d, at = i;
        }
        if (best > kSure) {
            if (segments == nullptr) {
                segments = std::make_unique<Grid>(4);
                for (int i = 0; i < segmentCount; ++i) {
                    const Vec a = line[static_cast<size_t>(i)],
                              b = line[static_cast<size_t>(i) + 1];
                    segments->Add(std::min(a.x, b.x) - kLimit, std::min(a.y, b.y) - kLimit,
                                  std::max(a.x, b.x) + kLimit, std::max(a.y, b.y) + kLimit, i);
                }
                segments->Finish();
            }
            segments->Near(p, 0, [&](int i) {
                const double d = toSegment(p, i);
                if (d < best) best = d, at = i;
            });
        }
        j = at;
        first[static_cast<size_t>(j)] = std::min(first[static_cast<size_t>(j)], k);
        last[static_cast<size_t>(j)] = std::max(last[static_cast<size_t>(j)], k);
        worst = std::max(worst, best);
    }

    // Polyline to curve: points a pixel apart, each against the nearest
    // sample (among those its segment was nearest to, else all), refined
    // between that sample's neighbours.
    std::unique_ptr<Grid> near;
    auto refine = [&](Vec q, int k) {
        double lo = std::max(k - 1, 0) / static_cast<double>(n);
        double hi = std::min(k + 1, n) / static_cast<double>(n);
        for (int step = 0; step < 24; ++step) {
            const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
            if (distance2(q, curve.At(m1)) < distance2(q, curve.At(m2))) {
                hi = m2;
            } else {
                lo = m1;
            }
        }
        return std::sqrt(std::min(distance2(q, samples[static_cast<size_t>(k)]),
                                  distance2(q, curve.At((lo + hi) / 2))));
    };
    auto toCurve = [&](Vec q, int i) {
        double best = 1e18;
        int nearest = -1;
        if (last[static_cast<size_t>(i)] >= 0) {
            const int from = std::max(first[static_cast<size_t>(i)] - 8, 0);
            const int to = std::min(last[static_cast<size_t>(i)] + 8, n);
            for (int k = from; k <= to; ++k) {
                const double d = distance2(q, samples[static_cast<size_t>(k)]);
                if (d < best) best = d, nearest = k;
            }
            const double d = refine(q, nearest);
            if (d <= kSure) return d;
        }
        if (near == nullptr) {
            near = std::make_unique<Grid>(2);
            for (int k = 0; k <= n; ++k) {
                const Vec p = samples[static_cast<size_t>(k)];
                near->Add(p.x, p.y, p.x, p.y, k);
            }
            near->Finish();
        }
        near->Near(q, 1, [&](int k) {
            const double d = distance2(q, samples[static_cast<size_t>(k)]);
            if (d < best) best = d, nearest = k;
        });
        return nearest < 0 ? 1e9 : refine(q, nearest);
    };
    for (int i = 0; i < segmentCount; ++i) {
        const Vec a = line[static_cast<size_t>(i)], b = line[static_cast<size_t>(i) + 1];
        const int steps = static_cast<int>(std::sqrt(distance2(a, b))) + 1;
        for (int s = 0; s <= steps; ++s) {
            const double f = static_cast<double>(s) / steps;
            worst = std::max(worst, toCurve({a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)}, i));
        }
    }
    return worst;
}

struct Checked {
    double distance;
    bool distinct;
    bool endsAtEnd;
};

Checked check(const CurveSegmentC& c, const PagePlacement& placement) {
    DevicePointArrayC out;
    c.AppendDevicePoints(1, placement, out, nullptr);
    std::vector<Vec> line;
    bool distinct = true;
    for (size_t i = 0; i + 1 < out.values.size(); i += 2) {
        const Vec v{static_cast<double>(out.values[i]), static_cast<double>(out.values[i + 1])};
        if (!line.empty() && line.back().x == v.x && line.back().y == v.y) distinct = false;
        line.push_back(v);
    }
    const double sx = placement.scaleX, sy = placement.scaleY;
    auto device = [&](const Point& p) { return Vec{p.x / sx, p.y / sy}; };
    const Bezier exact{{device(c.start), device(c.control1), device(c.control2), device(c.end)}};
    const Point end = PlacePoint(placement, c.end);
    const bool endsAtEnd = line.back().x == end.x && line.back().y == end.y;
    return {farthest(exact, line), distinct, endsAtEnd};
}

class FlattenQuality : public ::testing::TestWithParam<int32_t> {};

TEST_P(FlattenQuality, TheSConnectorFollowsItsCurve) {
    const CurveSegmentC connector(pt(0, 0), pt(100, 50), pt(50, 0), pt(50, 50));
    const Checked c = check(connector, PlacementAt(GetParam()));
    EXPECT_LE(c.distance, kLimit);
    EXPECT_TRUE(c.distinct);
    EXPECT_TRUE(c.endsAtEnd);
}

TEST_P(FlattenQuality, RandomCurvesFollowTheirCurves) {
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> x(0, 580), y(0, 760), offset(0, 20);
    const PagePlacement placement = PlacementAt(GetParam());
    double worst = 0;
    for (int i = 0; i < 1000; ++i) {
        const double ox = x(random), oy = y(random);
        Point p[4];
        for (Point& q : p) q = pt(ox + offset(random), oy + offset(random));
        const CurveSegmentC curve(p[0], p[3], p[1], p[2]);
        const Checked c = check(curve, placement);
        worst = std::max(worst, c.distance);
        EXPECT_LE(c.distance, kLimit) << "curve " << i;
        EXPECT_TRUE(c.distinct) << "curve " << i;
        EXPECT_TRUE(c.endsAtEnd) << "curve " << i;
    }
    RecordProperty("farthest", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(Dpi, FlattenQuality, ::testing::Values(300, 1200));

TEST(FlattenBudget, PastTheBudgetCurvesAreStraight) {
    // A zero divisor makes every piece too large: the budget ends the
    // halving, and the curve ends at its end point.
    const PagePlacement flat{0, 0, 0, 0, kFixedOne};
    DevicePointArrayC out;
    out.budget = 1000;
    CurveSegmentC curve(pt(0, 0), pt(10, 10), pt(0, 10), pt(10, 0));
    curve.AppendDevicePoints(1, flat, out, nullptr);
    EXPECT_EQ(out.budget, 0u);
    EXPECT_LE(out.Count(), 1001u);
    // Spent, a curve adds its start and its end.
    const PagePlacement fine{0, 0, 64, 64, kFixedOne};
    DevicePointArrayC spent;
    spent.budget = 0;
    curve.AppendDevicePoints(1, fine, spent, nullptr);
    EXPECT_EQ(spent.values, (std::vector<int32_t>{0, 0, 10240, 10240}));
}

TEST(FlattenBudget, OneCallOfAPathSpendsOneBudget) {
    // 40 curves across a page at 1200 dpi are far below the budget; the
    // points of a call never pass it by more than the segments' own ends.
    PathObjectC path;
    for (int i = 0; i < 40; ++i) {
        path.AddSegment(new CurveSegmentC(pt(0, i), pt(600, i + 700), pt(600, i), pt(0, i + 700)));
        path.AddSegment(new SubpathBreakC);
    }
    DevicePolygonList list;
    path.GetPolygons(1, PlacementAt(1200), list, nullptr);
    size_t total = 0;
    for (const auto& p : list) total += p.size();
    EXPECT_EQ(list.size(), 40u);
    EXPECT_LT(total, DevicePointArrayC::kPointBudget);
    // A tolerance below one pixel is one pixel.
    DevicePolygonList zero;
    path.GetPolygons(0, PlacementAt(1200), zero, nullptr);
    EXPECT_EQ(zero, list);
}

}  // namespace
}  // namespace dsq
