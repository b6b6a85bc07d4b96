/*
 * Thins polylines in place and works out the rectangles that enclose or equal a list of points.
 * The box functions first obtain an extent, then turn right and bottom into width and height by a
 * wrapping subtraction. No state is kept between calls: results go into the caller's point array
 * or output record, and that record is filled even when the answer is false or the list is empty.
 */
#include "core/geometry.h"

#include <algorithm>

namespace dsq {

namespace {

// True when one of the two steps goes forward and the other back.
constexpr bool reverses(int64_t d1, int64_t d2) {
    return (d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0);
}

}  // namespace

int32_t SimplifyPolyline(int32_t count, Point* points) {
    if (count <= 0) return 0;
    if (count <= 2) {
        points[1] = points[count - 1];
        return 2;
    }
    // points[kept - 1] is the last kept point; the cross products are exact
    // for every 32-bit coordinate.
    int32_t kept = 1;
    for (int32_t i = 1; i < count - 1; ++i) {
        const Point& last = points[kept - 1];
        const Point& p = points[i];
        const Point& next = points[i + 1];
        const int64_t d1x = int64_t{p.x} - last.x, d1y = int64_t{p.y} - last.y;
        const int64_t d2x = int64_t{next.x} - p.x, d2y = int64_t{next.y} - p.y;
        // Each difference can need 33 bits, so the products are taken in 128. From (0,0) by (2,0)
        // to (1,0) both products are 0, yet the x steps 2 and -1 reverse, so the turning point
        // stays. A repeated point has a zero step and is dropped.
        const bool collinear = static_cast<__int128>(d2y) * d1x == static_cast<__int128>(d2x) * d1y;
        if (collinear && !reverses(d1x, d2x) && !reverses(d1y, d2y)) continue;
        // kept never exceeds i, so no point still to be read is overwritten.
        points[kept++] = p;
    }
    points[kept] = points[count - 1];
    return kept + 1;
}

bool PolygonExtentIfRect(int32_t count, const Point* p, Extent& extent) {
    extent = {0, 0, 0, 0};
    if (count != 4 && !(count == 5 && p[4] == p[0])) return false;
    // First edge vertical: (0,0), (0,2), (3,2), (3,0) gives {0, 0, 3, 2}. The second test takes
    // rectangles whose first edge is horizontal.
    if (p[1].x == p[0].x && p[2].x == p[3].x && p[3].y == p[0].y && p[2].y == p[1].y) {
        extent = {std::min(p[0].x, p[3].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[3].x),
                  std::max(p[0].y, p[1].y)};
        return true;
    }
    if (p[1].y == p[0].y && p[2].y == p[3].y && p[3].x == p[0].x && p[2].x == p[1].x) {
        extent = {std::min(p[0].x, p[1].x), std::min(p[0].y, p[3].y), std::max(p[0].x, p[1].x),
                  std::max(p[0].y, p[3].y)};
        return true;
    }
    return false;
}

bool PolygonBoxIfRect(int32_t count, const Point* points, Box& box) {
    Extent e;
    const bool rect = PolygonExtentIfRect(count, points, e);
    box = {e.left, e.top, WrapSub(e.right, e.left), WrapSub(e.bottom, e.top)};
    return rect;
}

void PointsExtent(int32_t count, const Point* points, Extent& extent, bool degenerateStart) {
    if (count <= 0) {
        extent = {0, 0, 0, 0};
        return;
    }
    const Point& p0 = points[0];
    extent = {p0.x, p0.y, p0.x, p0.y};
    // A single point (5,5) gives {5, 5, 6, 6} here, but {5, 5, 5, 5} with degenerateStart set.
    if (!degenerateStart) {
        extent.right = WrapAdd(p0.x, 1);
        extent.bottom = WrapAdd(p0.y, 1);
    }
    for (int32_t i = 1; i < count; ++i) {
        const Point& p = points[i];
        extent.left = std::min(extent.left, p.x);
        extent.top = std::min(extent.top, p.y);
        extent.right = std::max(extent.right, p.x);
        extent.bottom = std::max(extent.bottom, p.y);
    }
}

void PointsBounds(int32_t count, const Point* points, Box& box) {
    if (count == 0) {
        box = {0, 0, 0, 0};
        return;
    }
    if (count < 0) {
        box = {kFixedMax, kFixedMax, 1, 1};
        return;
    }
    Extent e;
    PointsExtent(count, points, e, true);
    box = {e.left, e.top, WrapSub(e.right, e.left), WrapSub(e.bottom, e.top)};
}

}  // namespace dsq
