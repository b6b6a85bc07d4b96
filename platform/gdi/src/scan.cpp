// Scan conversion of polygons.
#include "scan.h"

#include <win/dc.h>

#include <algorithm>
#include <cmath>

namespace win::gdi {

namespace {

// The first row whose centre is at or below y, limited to int range.
int rowAt(double y, int lo, int hi) {
    // Row 2 has its centre at 2.5, so 2.5 gives 2 and 2.6 gives 3. Taking this for both ends of a
    // range, with the end exclusive, gives a centre on a shared border to just one of two
    // neighbours. It serves for columns as well.
    const double r = std::ceil(y - 0.5);
    // Both limits are tested before the cast, because converting a double outside int's range is
    // undefined.
    if (!(r > lo)) return lo;  // also NaN
    if (r >= hi) return hi;
    return int(r);
}

}  // namespace

PolygonScanner::PolygonScanner(const Polygons& polygons, int mode, int left, int top, int right,
                               int bottom)
    : mode_(mode), left_(left), right_(right), bottom_(bottom), y_(top) {
    size_t points = 0;
    for (const std::vector<PointF>& poly : polygons) points += poly.size();
    edges_.reserve(points);
    for (const std::vector<PointF>& poly : polygons) {
        const size_t n = poly.size();
        for (size_t i = 0; i < n && n > 1; ++i) {
            PointF a = poly[i], b = poly[(i + 1) % n];
            // A horizontal edge crosses no row centre, and its slope would divide by zero.
            if (a.y == b.y) continue;
            int dir = 1;
            if (a.y > b.y) {
                std::swap(a, b);
                dir = -1;
            }
            // An edge from y 0.6 to 1.4 gets row 1 for both ends: it passes no centre and is
            // dropped.
            const int first = rowAt(a.y, top, bottom), last = rowAt(b.y, top, bottom);
            if (first >= last) continue;
            // The start point stays unclipped, so an edge that begins above the top still crosses
            // later rows at the right x.
            edges_.push_back({a.x, a.y, (b.x - a.x) / (b.y - a.y), first, last, dir});
        }
    }
    // The order lets next() take in edges with a single index that only moves forward.
    std::sort(edges_.begin(), edges_.end(),
              [](const Edge& a, const Edge& b) { return a.first < b.first; });
}

// Crossings at 0, 2, 4 and 6 with directions 1, 1, -1, -1 give windings 1, 2, 1, so WINDING yields
// one span from 0 to 6. ALTERNATE counts 1, 2, 3 and keeps the odd ones: 0 to 2 and 4 to 6.
void PolygonScanner::spansOf(int y, std::vector<Span>* out) {
    out->clear();
    crossings_.clear();
    const double yc = y + 0.5;
    for (size_t i : active_) {
        const Edge& e = edges_[i];
        crossings_.emplace_back(e.x + (yc - e.y) * e.dxdy, e.dir);
    }
    std::sort(crossings_.begin(), crossings_.end());
    int winding = 0;
    for (size_t i = 0; i + 1 < crossings_.size(); ++i) {
        winding += mode_ == WINDING ? crossings_[i].second : 1;
        const bool inside = mode_ == WINDING ? winding != 0 : (winding & 1) != 0;
        if (!inside) continue;
        const int x0 = rowAt(crossings_[i].first, left_, right_);
        const int x1 = rowAt(crossings_[i + 1].first, left_, right_);
        if (x0 >= x1) continue;
        // Touching spans are joined, so rows with equal coverage have equal lists, which the
        // comparisons in next() and polygonRegion rely on.
        if (!out->empty() && out->back().x1 >= x0) {
            out->back().x1 = std::max(out->back().x1, x1);
        } else {
            out->push_back({x0, x1});
        }
    }
}

// Returns the next band of rows with equal spans, y1 exclusive. The list belongs to the scanner
// and is overwritten by the following call.
bool PolygonScanner::next(int* y0, int* y1, const std::vector<Span>** spans) {
    while (y_ < bottom_) {
        // The edges that cross row y_.
        while (added_ < edges_.size() && edges_[added_].first <= y_) active_.push_back(added_++);
        std::erase_if(active_, [&](size_t i) { return edges_[i].last <= y_; });
        if (active_.empty()) {
            if (added_ == edges_.size()) break;
            // Edges starting at or above this row are already taken in, so this jumps down over a
            // gap between shapes.
            y_ = edges_[added_].first;
            continue;
        }
        // Until the next row where an edge starts or ends, the spans change
        // only through slanted edges.
        int event = added_ < edges_.size() ? edges_[added_].first : bottom_;
        bool slanted = false;
        for (size_t i : active_) {
            event = std::min(event, edges_[i].last);
            slanted = slanted || edges_[i].dxdy != 0;
        }
        // The last call had to compute this row to find where its band ended, so the result is
        // reused.
        if (aheadRow_ == y_) {
            spans_.swap(ahead_);
        } else {
            spansOf(y_, &spans_);
        }
        int end = y_ + 1;
        if (!slanted) {
            end = event;
        } else {
            for (; end < event; ++end) {
                spansOf(end, &ahead_);
                if (ahead_ != spans_) break;
            }
            // At an event the set of active edges changes, so nothing computed ahead could be
            // used.
            aheadRow_ = end < event ? end : INT32_MIN;
        }
        const int start = y_;
        y_ = end;
        // Rows without spans are passed over; y_ has already moved beyond them.
        if (spans_.empty()) continue;
        *y0 = start;
        *y1 = end;
        *spans = &spans_;
        return true;
    }
    y_ = bottom_;
    return false;
}

MonotoneScanner::MonotoneScanner(const std::vector<PointF>& polygon, int left, int top, int right,
                                 int bottom)
    : points_(polygon), left_(left), right_(right), top_(top), bottom_(bottom) {
    const size_t n = polygon.size();
    if (n < 3) return;
    // Far from any overflow of the crossing arithmetic.
    constexpr double kFar = 1e15;
    size_t highest = 0;
    for (size_t i = 0; i < n; ++i) {
        const PointF& p = polygon[i];
        // Written as a negated test so that NaN is refused too. Until valid_ is set, next() gives
        // no rows.
        if (!(std::abs(p.x) < kFar && std::abs(p.y) < kFar)) return;
        if (p.y < polygon[highest].y) highest = i;
    }
    // Down from the highest point to the lowest, then only up.
    size_t lowest = highest;
    bool down = true;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (highest + k) % n;
        const double y0 = polygon[i].y, y1 = polygon[(i + 1) % n].y;
        if (down && y1 < y0) {
            down = false;
            lowest = i;
        } else if (!down && y1 > y0) {
            return;
        }
    }
    valid_ = true;
    y_ = rowAt(polygon[highest].y, top, bottom);
    end_ = rowAt(polygon[lowest].y, top, bottom);
    // Both sides leave the highest point, one forwards and one backwards, as a step of n - 1
    // modulo n goes back by one. Setting last to the first row makes edgeOf load an edge at once.
    a_ = {highest, 1, y_, 0, 0, 0};
    b_ = {highest, n - 1, y_, 0, 0, 0};
}

// Moves a side on to the edge that crosses the row, passing flat edges and those without a row
// centre. Rows must not decrease between calls, and must lie above end_, the lowest point's row,
// or the walk would not stop.
void MonotoneScanner::edgeOf(Side& side, int row) const {
    const size_t n = points_.size();
    while (side.last <= row) {
        const PointF& a = points_[side.at];
        side.at = (side.at + side.step) % n;
        const PointF& b = points_[side.at];
        side.last = rowAt(b.y, top_, bottom_);
        if (side.last > row) {  // then b lies below a
            side.x = a.x;
            side.y = a.y;
            side.dxdy = (b.x - a.x) / (b.y - a.y);
        }
    }
}

bool MonotoneScanner::next(int* y, Span* span) {
    for (; valid_ && y_ < end_; ++y_) {
        edgeOf(a_, y_);
        edgeOf(b_, y_);
        const double yc = y_ + 0.5;
        // Either side may be the left one, and they may swap, so the span is ordered by minimum
        // and maximum.
        const double xa = a_.x + (yc - a_.y) * a_.dxdy;
        const double xb = b_.x + (yc - b_.y) * b_.dxdy;
        const int x0 = rowAt(std::min(xa, xb), left_, right_);
        const int x1 = rowAt(std::max(xa, xb), left_, right_);
        if (x0 >= x1) continue;
        *y = y_++;
        *span = {x0, x1};
        return true;
    }
    return false;
}

}  // namespace win::gdi
