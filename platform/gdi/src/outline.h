// The geometry of lines and shapes on the device: one-pixel lines with
// their dash styles, the centre lines of box shapes, and the outlines of
// wide lines.
#pragma once

#include <QRect>
#include <cstdint>
#include <vector>

#include "gdi_internal.h"
#include "scan.h"

namespace win::gdi {

// The dash pattern of a one-pixel pen: which steps along a line draw (on)
// and which are gaps, repeating every `period` steps; solid without one.
struct Dashes {
    uint32_t period = 0;  // 0: solid
    uint32_t on = 0;      // bit k: step k of the period is a dash
    bool dash(int64_t step) const {
        return period == 0 || ((on >> uint32_t(step % period)) & 1) != 0;
    }
};
Dashes dashesOf(UINT penStyle);

// Walks the pixels of a one-pixel line from a to b (b not included) that
// lie within box, calling plot(x, y, dash); the style position `step`
// advances by the line's length (its steps along the major axis). The line
// takes on each step of its major axis the pixel nearest to the ideal line,
// halves away from a.
template <class F>
void walkLine(POINT a, POINT b, const QRect& box, const Dashes& dashes, int64_t& step, F&& plot) {
    const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const bool xMajor = adx >= ady;
    const int64_t steps = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    if (steps == 0) return;
    if (steps == 1) {  // to a neighbour: the first pixel alone
        if (a.x >= box.left() && a.x <= box.right() && a.y >= box.top() && a.y <= box.bottom())
            plot(int(a.x), int(a.y), dashes.dash(step));
        step += 1;
        return;
    }
    // The steps whose major coordinate lies in the box.
    const int64_t m0 = xMajor ? a.x : a.y, ms = xMajor ? sx : sy;
    const int64_t lo = xMajor ? box.left() : box.top();
    const int64_t hi = xMajor ? box.right() : box.bottom();
    int64_t i0 = ms > 0 ? lo - m0 : m0 - hi, i1 = ms > 0 ? hi - m0 : m0 - lo;
    i0 = std::max<int64_t>(i0, 0);
    i1 = std::min<int64_t>(i1 + 1, steps);
    // The minor offset of step i, (2 i minor + steps) / (2 steps), kept as
    // quotient and remainder from step to step (minor <= steps).
    const int64_t den = 2 * steps, inc = 2 * minor;
    int64_t off, rem;
    if (steps <= (int64_t(1) << 30)) {
        const int64_t first = 2 * i0 * minor + steps;
        off = first / den;
        rem = first % den;
    } else {
        const __int128 first = __int128(2) * i0 * minor + steps;
        off = int64_t(first / den);
        rem = int64_t(first % den);
    }
    for (int64_t i = i0; i < i1; ++i) {
        const int64_t x = xMajor ? a.x + sx * i : a.x + sx * off;
        const int64_t y = xMajor ? a.y + sy * off : a.y + sy * i;
        if (x >= box.left() && x <= box.right() && y >= box.top() && y <= box.bottom())
            plot(int(x), int(y), dashes.dash(step + i));
        rem += inc;
        if (rem >= den) {
            rem -= den;
            ++off;
        }
    }
    step += steps;
}

// The pixel of a point of a centre line.
inline POINT pixelOf(const PointF& p) {
    auto c = [](double v) {
        const double f = std::floor(v);
        return LONG(f < INT32_MIN ? INT32_MIN : f > INT32_MAX ? INT32_MAX : f);
    };
    return {c(p.x), c(p.y)};
}

// The centre line of an ellipse (centre, radii) from parameter t0 to t1
// (radians, counter-clockwise on the device: the point of t is
// (cx + a cos t, cy - b sin t)), both ends included. With a window, runs
// of points that all lie beyond one side of it, more than two pixels out,
// are left out but for their ends: a polygon's interior within the window
// and its one-pixel solid outline there stay the same.
void addArc(std::vector<PointF>& out, double cx, double cy, double a, double b, double t0,
            double t1, const QRect* window = nullptr);

// The parameter of the ellipse point on the radial from its centre through
// (x, y).
double arcParameter(double cx, double cy, double a, double b, double x, double y);

// The outline of a line of the given width along points (closed or open),
// as polygons to fill by the winding rule.
Polygons strokeOutline(const std::vector<PointF>& points, bool closed, double width,
                       const LineStyle& style);

// The box around points, grown by margin on every side.
QRect boundsOf(const std::vector<PointF>& points, double margin);

}  // namespace win::gdi
