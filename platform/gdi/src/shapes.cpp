// Shapes: polygons and the shapes drawn in a box.
#include <win/error.h>

#include <cmath>
#include <numbers>

#include "figure.h"

namespace win {

using namespace gdi;

namespace {

// A full turn in radians: Ellipse sweeps it once, and arcOf adds it to put an arc's end after its
// start.
constexpr double kTwoPi = 2 * std::numbers::pi;

// The box a shape is drawn in and how far its centre line lies inside it:
// with the pen, half a pixel (PS_INSIDEFRAME: half the pen's width); without,
// the box one pixel smaller on the right and at the bottom, its outline
// filled.
struct ShapeBox {
    // The box is in device pixels. With l = 10, r = 20 and an inset of 0.5, cx() is 15 and a() is
    // 4.5, so the centre line runs from 10.5 to 19.5, the centres of columns 10 and 19. A box
    // narrower than twice its inset gets a radius of 0, never a negative one.
    double l, t, r, b;
    double inset;
    bool outlineAsFill;
    double cx() const { return (l + r) / 2; }
    double cy() const { return (t + b) / 2; }
    double a() const { return std::max((r - l) / 2 - inset, 0.0); }
    double bRadius() const { return std::max((b - t) / 2 - inset, 0.0); }
};

// Polygons of these shapes pass through pixel centres, hence the inset of 0.5. Without a visible
// pen a box from 10 to 20 becomes 10 to 19 and keeps that inset, so a() is 4.
ShapeBox shapeBox(const Dc& dc, const Figure& fig, int left, int top, int right, int bottom) {
    const RECT d = deviceRect(dc, left, top, right, bottom);
    ShapeBox box{double(d.left), double(d.top), double(d.right), double(d.bottom), 0.5, false};
    if (!fig.penVisible()) {
        box.r -= 1;
        box.b -= 1;
        box.outlineAsFill = true;
    } else if (fig.insideFrame() && !fig.cosmetic()) {
        // Moves the centre line in by half the stroke, so that its outer side lies on the box: a
        // pen of width 5 gives 2.5. Cosmetic pens keep the half pixel.
        box.inset = fig.penWidth() / 2.0;
    }
    return box;
}

// Draws a closed shape whose outline is its fill's boundary.
void drawClosed(Figure& fig, const ShapeBox& box, std::vector<PointF> outline) {
    // Without a pen shapeBox has taken one pixel off, so a box of no width arrives with r one less
    // than l and draws nothing. With a pen it passes, its radii held at 0.
    if (box.r < box.l || box.b < box.t) return;
    Polygons lines;
    lines.push_back(std::move(outline));  // moved, where a list would copy
    // The same polygon is passed as the outline and as the fill's boundary, so lines has to live
    // until the call returns.
    fig.shape(lines, true, &lines, ALTERNATE, box.outlineAsFill);
}

// The arc of a box from the radial through start to the radial through end,
// counter-clockwise.
std::vector<PointF> arcOf(const Dc& dc, const Figure& fig, const ShapeBox& box, int xs, int ys,
                          int xe, int ye) {
    // The radial points are logical and the box is already in device pixels, so they are mapped
    // before they are compared with its centre.
    const POINT s = toDevice(dc.mapping, xs, ys), e = toDevice(dc.mapping, xe, ye);
    const double a = box.a(), b = box.bRadius();
    const double t0 = arcParameter(box.cx(), box.cy(), a, b, s.x, s.y);
    // The end is moved on by full turns until it lies after the start: 3 and 1 become 3 and about
    // 7.28. Equal radials give a whole turn, so the arc is the complete ellipse and not an empty
    // one.
    double t1 = arcParameter(box.cx(), box.cy(), a, b, e.x, e.y);
    while (t1 <= t0) t1 += kTwoPi;
    std::vector<PointF> points;
    addArc(points, box.cx(), box.cy(), a, b, t0, t1, fig.arcWindow());
    return points;
}

// Runs draw inside onDrawing with a Figure made for that one call. What draw does is not reported
// back: a shape that returns early without drawing still counts as done.
template <class F>
BOOL drawBox(HDC hdc, const Call& call, F&& draw) {
    return onDrawing(hdc, call, [&](Dc& dc) {
        Figure fig(dc);
        draw(dc, fig);
        return true;
    });
}

}  // namespace

// The address of count serves as a list of one, so PolyPolygon makes all the checks and records
// the call as a Polygon.
BOOL Polygon(HDC hdc, const POINT* points, int count) noexcept {
    return PolyPolygon(hdc, points, &count, 1);
}

BOOL PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int polygons) noexcept {
    // Summed in 64 bits, since two large counts could already overflow an int; the total is held
    // to INT32_MAX below.
    int64_t total = 0;
    bool counted = counts != nullptr && polygons >= 1;
    for (int i = 0; counted && i < polygons; ++i) {
        // One polygon of fewer than two points rejects the whole call before anything is drawn,
        // and ends the loop.
        counted = counts[i] >= 2;
        total += counts[i];
    }
    if (points == nullptr || !counted || total > INT32_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Built from the caller's logical points, before any mapping. A single polygon takes the
    // Polygon form, which carries its count as a plain argument and not as an array.
    const Call call = polygons == 1
                          ? Call(GdiCall::Polygon, {counts[0]}, bytesOf(points, size_t(total)))
                          : Call(GdiCall::PolyPolygon, {polygons}, bytesOf(points, size_t(total)),
                                 bytesOf(counts, size_t(polygons)));
    return onDrawing(hdc, call, [&](Dc& dc) {
        Polygons fill, outlines;
        // Runs on through all polygons, as their points lie one after another in a single array.
        const POINT* p = points;
        for (int k = 0; k < polygons; ++k) {
            // Device point (3, 4) gives the fill corner (3, 4) and the outline point (3.5, 4.5). A
            // fill from 0 to 4 thus covers columns 0 to 3, while the pen's line runs through the
            // centre of column 4.
            std::vector<PointF> corners, centres;
            for (int i = 0; i < counts[k]; ++i, ++p) {
                const POINT d = toDevice(dc.mapping, p->x, p->y);
                corners.push_back({double(d.x), double(d.y)});
                centres.push_back({d.x + 0.5, d.y + 0.5});
            }
            fill.push_back(std::move(corners));
            outlines.push_back(std::move(centres));
        }
        Figure(dc).shape(outlines, true, &fill, dc.polyFillMode, false);
        return true;
    });
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) noexcept {
    return drawBox(hdc, Call(GdiCall::Rectangle, {left, top, right, bottom}),
                   [&](Dc& dc, Figure& fig) {
                       const RECT d = deviceRect(dc, left, top, right, bottom);
                       // Leaves out the last column and row, as shapeBox does for the other shapes
                       // without a pen.
                       if (!fig.penVisible())
                           return fig.fillRect(d.left, d.top, d.right - 1, d.bottom - 1);
                       const UINT style = dc.pen->logPen.lopnStyle;
                       // A solid cosmetic pen needs no polygon; dashed and wide pens go on to
                       // drawClosed.
                       if (fig.cosmetic() && (style == PS_SOLID || style == PS_INSIDEFRAME))
                           return fig.frameRect(d.left, d.top, d.right, d.bottom);
                       const ShapeBox box = shapeBox(dc, fig, left, top, right, bottom);
                       const double i = box.inset;
                       // The corners lie on the pen's centre line: a box from 10 to 20 with an
                       // inset of 2.5 has its sides at 12.5 and 17.5.
                       drawClosed(fig, box,
                                  {{box.l + i, box.t + i},
                                   {box.r - i, box.t + i},
                                   {box.r - i, box.b - i},
                                   {box.l + i, box.b - i}});
                   });
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) noexcept {
    const Call call(GdiCall::RoundRect, {left, top, right, bottom, width, height});
    return drawBox(hdc, call, [&](Dc& dc, Figure& fig) {
        const ShapeBox box = shapeBox(dc, fig, left, top, right, bottom);
        const double i = box.inset;
        // The far sides never come before the near ones, which keeps the upper bounds of the
        // clamps below from going negative.
        const double l = box.l + i, t = box.t + i, r = std::max(box.r - i, l),
                     b = std::max(box.b - i, t);
        // The corner ellipse's size on the device, its radii on the centre line.
        const double cw = std::abs(double(deviceBox(dc, 0, 0, width, height).w));
        const double ch = std::abs(double(deviceBox(dc, 0, 0, width, height).h));
        // A corner 8 pixels wide with an inset of 0.5 gets a radius of 3.5. One larger than the
        // box is cut to half the side, so the corners meet and the shape becomes an ellipse.
        const double rx = std::clamp(cw / 2 - i, 0.0, (r - l) / 2);
        const double ry = std::clamp(ch / 2 - i, 0.0, (b - t) / 2);
        constexpr double q = std::numbers::pi / 2;
        std::vector<PointF> points;
        // Four quarter turns in falling angle: top right, bottom right, bottom left, top left. The
        // straight sides are simply the steps from one arc's last point to the next one's first,
        // so the order of the calls matters.
        addArc(points, r - rx, t + ry, rx, ry, q, 0, fig.arcWindow());
        addArc(points, r - rx, b - ry, rx, ry, 0, -q, fig.arcWindow());
        addArc(points, l + rx, b - ry, rx, ry, -q, -2 * q, fig.arcWindow());
        addArc(points, l + rx, t + ry, rx, ry, 2 * q, q, fig.arcWindow());
        drawClosed(fig, box, std::move(points));
    });
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) noexcept {
    return drawBox(
        hdc, Call(GdiCall::Ellipse, {left, top, right, bottom}), [&](Dc& dc, Figure& fig) {
            const ShapeBox box = shapeBox(dc, fig, left, top, right, bottom);
            std::vector<PointF> points;
            addArc(points, box.cx(), box.cy(), box.a(), box.bRadius(), 0, kTwoPi, fig.arcWindow());
            drawClosed(fig, box, std::move(points));
        });
}

BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe,
         int ye) noexcept {
    const Call call(GdiCall::Arc, {left, top, right, bottom, xs, ys, xe, ye});
    return drawBox(hdc, call, [&](Dc& dc, Figure& fig) {
        // An arc has no interior, so without a pen nothing is left to draw.
        if (!fig.penVisible()) return;
        const ShapeBox box = shapeBox(dc, fig, left, top, right, bottom);
        // The only shape here that is passed as open and without a fill.
        fig.shape({arcOf(dc, fig, box, xs, ys, xe, ye)}, false, nullptr, ALTERNATE, false);
    });
}

BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe,
         int ye) noexcept {
    const Call call(GdiCall::Pie, {left, top, right, bottom, xs, ys, xe, ye});
    return drawBox(hdc, call, [&](Dc& dc, Figure& fig) {
        const ShapeBox box = shapeBox(dc, fig, left, top, right, bottom);
        // The centre comes first, so that closing the polygon gives both straight sides, from the
        // centre to the arc's start and from its end back.
        std::vector<PointF> points{{box.cx(), box.cy()}};
        const std::vector<PointF> arc = arcOf(dc, fig, box, xs, ys, xe, ye);
        points.insert(points.end(), arc.begin(), arc.end());
        drawClosed(fig, box, std::move(points));
    });
}

BOOL Chord(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe,
           int ye) noexcept {
    const Call call(GdiCall::Chord, {left, top, right, bottom, xs, ys, xe, ye});
    return drawBox(hdc, call, [&](Dc& dc, Figure& fig) {
        const ShapeBox box = shapeBox(dc, fig, left, top, right, bottom);
        // The arc alone is enough: closing it draws the straight line between its ends.
        drawClosed(fig, box, arcOf(dc, fig, box, xs, ys, xe, ye));
    });
}

}  // namespace win
