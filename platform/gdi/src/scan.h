// Scan conversion of polygons: the pixels whose centre lies inside, by the
// alternate or winding rule; a centre on an edge counts when the edge is a
// left one (the interior lies to its right) or a top one. Regions, fills and
// wide lines all come from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace win::gdi {

struct PointF {
    double x, y;
};
using Polygons = std::vector<std::vector<PointF>>;

// Columns [x0, x1) of a row.
struct Span {
    int x0, x1;
    friend bool operator==(const Span&, const Span&) = default;
};

// The rows of the interior of polygons (each closed by itself) within the
// columns [left, right) and rows [top, bottom), as ranges of rows with the
// same spans.
class PolygonScanner {
  public:
    PolygonScanner(const Polygons& polygons, int mode, int left, int top, int right, int bottom);
    // The next range of rows [*y0, *y1) and its spans (left to right, apart),
    // top down, skipping rows without any; false after the last.
    bool next(int* y0, int* y1, const std::vector<Span>** spans);

  private:
    struct Edge {
        double x, y, dxdy;  // the top end and the slope
        int first, last;    // rows [first, last)
        int dir;            // +1 down, -1 up
    };
    void spansOf(int y, std::vector<Span>* out);

    std::vector<Edge> edges_;  // by first row
    std::vector<std::size_t> active_;
    std::size_t added_ = 0;
    int mode_;
    int left_, right_, bottom_;
    int y_;
    std::vector<Span> spans_, ahead_;
    int aheadRow_ = INT32_MIN;
    std::vector<std::pair<double, int>> crossings_;
};

// The rows of the interior of one polygon that goes down the rows on one
// side and back up on the other (an ellipse, a pie, any convex one), row by
// row: each row it reaches crosses it twice, one edge of each side, so its
// span comes from those two edges alone, the same as PolygonScanner's by
// either rule.
class MonotoneScanner {
  public:
    // valid() is false when the polygon is not of that kind.
    MonotoneScanner(const std::vector<PointF>& polygon, int left, int top, int right, int bottom);
    bool valid() const { return valid_; }
    // The next row and its span, top down, skipping empty rows; false
    // after the last.
    bool next(int* y, Span* span);

  private:
    // A side: the edge from point at down to the next one in step.
    struct Side {
        std::size_t at;
        std::size_t step;
        int last;           // the end of the edge's rows
        double x, y, dxdy;  // its top end and slope
    };
    void edgeOf(Side& side, int row) const;

    const std::vector<PointF>& points_;
    bool valid_ = false;
    int left_, right_, top_, bottom_;
    int y_ = 0, end_ = 0;
    Side a_{}, b_{};
};

// Calls each(y, x0, x1) for every row and span of the interior of polygons
// within columns [left, right) and rows [top, bottom).
template <class F>
void eachSpan(const Polygons& polygons, int mode, int left, int top, int right, int bottom,
              F&& each) {
    if (polygons.size() == 1) {
        MonotoneScanner monotone(polygons[0], left, top, right, bottom);
        if (monotone.valid()) {
            int y;
            Span s;
            while (monotone.next(&y, &s)) each(y, s.x0, s.x1);
            return;
        }
    }
    PolygonScanner scanner(polygons, mode, left, top, right, bottom);
    int y0, y1;
    const std::vector<Span>* spans;
    while (scanner.next(&y0, &y1, &spans))
        for (int y = y0; y < y1; ++y)
            for (const Span& s : *spans) each(y, s.x0, s.x1);
}

}  // namespace win::gdi
