// Dash styles, arcs and wide outlines.
#include "outline.h"

#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace win::gdi {

namespace {

// Dash and gap lengths, alternating, from a dash.
Dashes dashesOfLengths(std::initializer_list<int> lengths) {
    // Each length sets or skips that many bits, and period ends as the sum of the lengths: {3, 3}
    // gives period 6 with bits 0 to 2 set. The sum must not exceed 32, the width of the mask, or
    // the shift is undefined.
    Dashes d;
    bool on = true;
    for (int len : lengths) {
        for (int k = 0; k < len; ++k, ++d.period)
            if (on) d.on |= 1u << d.period;
        on = !on;
    }
    return d;
}

}  // namespace

Dashes dashesOf(UINT style) {
    switch (style) {
        case PS_DASH:
            return dashesOfLengths({18, 6});
        case PS_DOT:
            return dashesOfLengths({3, 3});
        case PS_DASHDOT:
            return dashesOfLengths({9, 6, 3, 6});
        case PS_DASHDOTDOT:
            return dashesOfLengths({9, 3, 3, 3, 3, 3});
        // A period of zero makes Dashes::dash answer true for every step, so any style not listed
        // draws as a solid line.
        default:
            return {};
    }
}

namespace {

// Whether t + 2 pi m lies in [lo, hi] for some m, or nearly.
bool reaches(double t, double lo, double hi) {
    constexpr double kTwoPi = 2 * std::numbers::pi, kSlack = 1e-9;
    // The smallest m that brings t up to lo, so one comparison with hi settles it. For t = 0 and
    // [6, 7], m is 1 and 6.283 lies inside. The slack errs towards yes, which merely enlarges a
    // box in addArc.
    const double m = std::ceil((lo - kSlack - t) / kTwoPi);
    return t + kTwoPi * m <= hi + kSlack;
}

}  // namespace

void addArc(std::vector<PointF>& out, double cx, double cy, double a, double b, double t0,
            double t1, const QRect* window) {
    // The larger radius sets the density, and the floor of 1 keeps degenerate ellipses usable. A
    // full circle of radius 100 has a span of 6.283 and gets 629 steps.
    const double radius = std::max({a, b, 1.0});
    const double span = std::abs(t1 - t0);
    // Points about a pixel apart, at most 2^16 of them.
    const int n = int(std::clamp(std::ceil(span * radius), 4.0, 65536.0));
    // Each parameter is worked out from k rather than by adding up steps, so rounding errors don't
    // build up. The sine is subtracted because device y grows downwards.
    auto point = [&](int k) {
        const double t = t0 + (t1 - t0) * k / n;
        return PointF{cx + a * std::cos(t), cy - b * std::sin(t)};
    };
    // With a window many points may be dropped, so the reservation is capped; it is only a hint
    // and the vector can still grow.
    out.reserve(out.size() + size_t(std::min(n, window == nullptr ? n : 4096)) + 1);
    if (window == nullptr) {
        for (int k = 0; k <= n; ++k) out.push_back(point(k));
        return;
    }
    // Pieces of the arc whose box lies beyond a side of the window (a pixel
    // more than the points need, for rounding) keep their ends only.
    constexpr int kPiece = 64;
    constexpr double kHalfPi = std::numbers::pi / 2;
    const double left = window->left() - 3.0, right = window->right() + 4.0;
    const double top = window->top() - 3.0, bottom = window->bottom() + 4.0;
    PointF p0 = point(0);
    // Each piece adds its start and perhaps its inner points, but not its end, which the next
    // piece adds as its own start. The final push after the loop completes the arc, so shared ends
    // appear once.
    for (int k0 = 0; k0 < n; k0 += kPiece) {
        const int k1 = std::min(k0 + kPiece, n);
        const PointF p1 = point(k1);
        const double ta = t0 + (t1 - t0) * k0 / n, tb = t0 + (t1 - t0) * k1 / n;
        const double lo = std::min(ta, tb), hi = std::max(ta, tb);
        double x0 = std::min(p0.x, p1.x), x1 = std::max(p0.x, p1.x);
        double y0 = std::min(p0.y, p1.y), y1 = std::max(p0.y, p1.y);
        // The two ends don't bound a curved piece that passes an extreme of the ellipse. If the
        // piece contains parameter 0, pi, pi/2 or -pi/2, its box is stretched to the right, left,
        // top or bottom extreme; without this a visible bulge could be dropped.
        if (reaches(0, lo, hi)) x1 = std::max(x1, cx + a);
        if (reaches(2 * kHalfPi, lo, hi)) x0 = std::min(x0, cx - a);
        if (reaches(kHalfPi, lo, hi)) y0 = std::min(y0, cy - b);
        if (reaches(-kHalfPi, lo, hi)) y1 = std::max(y1, cy + b);
        out.push_back(p0);
        if (!(x1 < left || x0 > right || y1 < top || y0 > bottom))
            for (int k = k0 + 1; k < k1; ++k) out.push_back(point(k));
        p0 = p1;
    }
    out.push_back(p0);
}

double arcParameter(double cx, double cy, double a, double b, double x, double y) {
    const double dx = x - cx, dy = cy - y;
    // A zero radius can't be divided by, so a flat ellipse uses the plain angle.
    if (a <= 0 || b <= 0) return std::atan2(dy, dx);
    // Dividing by the radii turns the angle of the radial into the ellipse parameter. With a = 20,
    // b = 10 and a point 10 right and 10 up, atan2(1, 0.5) is 1.107, not the plain 0.785.
    return std::atan2(dy / b, dx / a);
}

Polygons strokeOutline(const std::vector<PointF>& points, bool closed, double width,
                       const LineStyle& style) {
    QPainterPath path;
    if (points.empty()) return {};
    path.moveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, points[i].y);
    // Closing joins the last point to the first with a line join; otherwise both ends would get
    // caps.
    if (closed) path.closeSubpath();
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(style.cap == 0   ? Qt::FlatCap
                        : style.cap == 2 ? Qt::SquareCap
                                         : Qt::RoundCap);
    stroker.setJoinStyle(style.join == 0   ? Qt::MiterJoin
                         : style.join == 2 ? Qt::BevelJoin
                                           : Qt::RoundJoin);
    // Qt measures the miter from the join point, in widths: half the ratio
    // of the miter's length to the line's width.
    stroker.setMiterLimit(std::max(style.miter, 1) / 2.0);
    const QPainterPath outline = stroker.createStroke(path);
    Polygons out;
    for (const QPolygonF& poly : outline.toSubpathPolygons()) {
        std::vector<PointF> p;
        p.reserve(size_t(poly.size()));
        for (const QPointF& q : poly) p.push_back({q.x(), q.y()});
        out.push_back(std::move(p));
    }
    return out;
}

QRect boundsOf(const std::vector<PointF>& points, double margin) {
    if (points.empty()) return {};
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const PointF& p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // Converting a double outside the range of int is undefined, so values are clamped before the
    // casts below.
    auto clamp = [](double v) {
        return std::clamp(v, double(INT32_MIN / 2), double(INT32_MAX / 2));
    };
    // Rounding goes outwards on all sides: x from 1.2 to 3.7 with margin 1 gives 0 to 5. QRect
    // counts both corners in, so that box is 6 pixels wide.
    const int l = int(std::floor(clamp(x0 - margin))), t = int(std::floor(clamp(y0 - margin)));
    const int r = int(std::ceil(clamp(x1 + margin))), b = int(std::ceil(clamp(y1 + margin)));
    return QRect(QPoint(l, t), QPoint(r, b));
}

}  // namespace win::gdi
