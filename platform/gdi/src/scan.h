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

// Calls each(y, x0, x1) for every row and span of the interior of polygons
// within columns [left, right) and rows [top, bottom).
template <class F>
void eachSpan(const Polygons& polygons, int mode, int left, int top, int right, int bottom,
              F&& each) {
    PolygonScanner scanner(polygons, mode, left, top, right, bottom);
    int y0, y1;
    const std::vector<Span>* spans;
    while (scanner.next(&y0, &y1, &spans))
        for (int y = y0; y < y1; ++y)
            for (const Span& s : *spans) each(y, s.x0, s.x1);
}

}  // namespace win::gdi
