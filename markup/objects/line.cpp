// The Line (object code 1) and the Arrow (code 3): two end points, the
// Arrow's head at the first; the segment hit test and the arrow-head
// geometry shared by painting, bounds and the minimum extent.
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/paint.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "engine/geometry.h"
#include "engine/handle.h"
#include "engine/next.h"
#include "engine/record.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

namespace {

// 15 degrees with pi taken as 3.14159.
constexpr double kWingAngle = 0.26179916666666664;

// End points are stored in logical coordinates, at offsets the Line and the Arrow share. Painting
// and the arrow-head geometry convert them to device coordinates first.
win::POINT first(const uint8_t* rec) {
    return {MKP_rec_get<int32_t>(rec, line::kX1), MKP_rec_get<int32_t>(rec, line::kY1)};
}
win::POINT second(const uint8_t* rec) {
    return {MKP_rec_get<int32_t>(rec, line::kX2), MKP_rec_get<int32_t>(rec, line::kY2)};
}
void setPoints(uint8_t* rec, win::POINT a, win::POINT b) {
    MKP_rec_put<int32_t>(rec, line::kX1, a.x);
    MKP_rec_put<int32_t>(rec, line::kY1, a.y);
    MKP_rec_put<int32_t>(rec, line::kX2, b.x);
    MKP_rec_put<int32_t>(rec, line::kY2, b.y);
}
// The object code in the record itself decides, so it must be in place before prepare or an
// attribute call picks an offset.
bool isArrow(const uint8_t* rec) {
    return MKP_rec_code(rec) == MKP_OBJECT_ARROW;
}
// The two records keep their colours at different offsets, while points, thickness and style are
// read through the line offsets for both. Code that serves both objects must go through this
// function and backgroundAt.
size_t foregroundAt(const uint8_t* rec) {
    return isArrow(rec) ? arrow::kForeground : line::kForeground;
}
size_t backgroundAt(const uint8_t* rec) {
    return isArrow(rec) ? arrow::kBackground : line::kBackground;
}

// Keeps the Line's first end point at the smaller x.
void order(uint8_t* rec) {
    // An Arrow is left alone because its first point is the head, and a swap would turn it round.
    // Equal x values are not swapped either, so a vertical Line keeps its direction. A Line from
    // (90, 10) to (20, 40) becomes (20, 40) to (90, 10).
    if (isArrow(rec)) return;
    const win::POINT a = first(rec), b = second(rec);
    if (b.x < a.x) setPoints(rec, b, a);
}

// ---- Line ----

void linePaint(Annotation* ann, uint8_t* rec, win::HDC dc) {
    const int rop = win::SetROP2(dc, win::R2_COPYPEN);
    win::SetBkColor(dc, MKP_rec_get<uint32_t>(rec, line::kBackground));
    const int width = MKP_view_length_to_device(ann, MKP_rec_get<uint16_t>(rec, line::kThickness));
    win::HPEN pen = win::CreatePen(MKP_rec_get<uint16_t>(rec, line::kStyle), width,
                                   MKP_rec_get<uint32_t>(rec, line::kForeground));
    // If the stored style yields no pen, a solid one of the same width and colour is tried, so the
    // line does not vanish.
    if (!pen)
        pen = win::CreatePen(win::PS_SOLID, width, MKP_rec_get<uint32_t>(rec, line::kForeground));
    const win::HGDIOBJ previous = win::SelectObject(dc, pen);
    const win::POINT a = MKP_view_to_device(ann, first(rec));
    const win::POINT b = MKP_view_to_device(ann, second(rec));
    win::MoveToEx(dc, a.x, a.y, nullptr);
    win::LineTo(dc, b.x, b.y);
    win::SelectObject(dc, previous);
    win::DeleteObject(pen);
    win::SetROP2(dc, rop);
}

// Works in two stages: a cheap rejection by the box around both ends, widened by k, then a
// distance test. k is half the thickness plus 6 in logical units, so a thickness of 5 gives 2 + 6
// = 8. The comparisons are made in 64 bits, so that widening a box near the ends of the 32-bit
// range cannot overflow.
int hitTest(Annotation* ann, uint8_t* rec, win::POINT p) {
    const win::POINT a = first(rec), b = second(rec);
    const int64_t k = MKP_rec_get<uint16_t>(rec, line::kThickness) / 2 + 6;
    if (p.x < std::min<int64_t>(a.x, b.x) - k || p.x > std::max<int64_t>(a.x, b.x) + k ||
        p.y < std::min<int64_t>(a.y, b.y) - k || p.y > std::max<int64_t>(a.y, b.y) + k) {
        return 0;
    }
    const win::POINT from{MKP_add32(a.x, -k), MKP_add32(a.y, -k)};
    const win::POINT to{MKP_add32(b.x, k), MKP_add32(b.y, k)};
    int onSegment = 0;
    const double d = std::fabs(MKP_geom_point_line_distance(p, from, to, &onSegment));
    // The distance is converted to device units before the comparison, so the tolerance of 10 is
    // measured on the display and not in the document, whatever the zoom.
    return MKP_view_size_to_device(ann, d) < 10.0 ? 1 : 0;
}

void lineBounds(Annotation*, uint8_t* rec, win::RECT* bounds) {
    const win::POINT a = first(rec), b = second(rec);
    // Integer halving drops the odd unit: a thickness of 5 widens the box by 2 on each side, and a
    // thickness of 1 not at all. linePenExtent has to round the same way.
    const int32_t half = MKP_rec_get<uint16_t>(rec, line::kThickness) / 2;
    *bounds = {MKP_add32(std::min(a.x, b.x), -half), MKP_add32(std::min(a.y, b.y), -half),
               MKP_add32(std::max(a.x, b.x), half), MKP_add32(std::max(a.y, b.y), half)};
}

// One offset for both ends keeps their left-to-right order, short of overflow, so order() is not
// called.
void move(Annotation*, uint8_t* rec, win::POINT offset) {
    const win::POINT a = first(rec), b = second(rec);
    setPoints(rec, {MKP_add32(a.x, offset.x), MKP_add32(a.y, offset.y)},
              {MKP_add32(b.x, offset.x), MKP_add32(b.y, offset.y)});
}

// Takes the rectangle as two end points, in the layout frameGet hands out, and not as a normalised
// box: bottom may be smaller than top for a rising line.
void resize(Annotation*, uint8_t* rec, const win::RECT* r) {
    setPoints(rec, {r->left, r->top}, {r->right, r->bottom});
}

void linePenExtent(Annotation*, uint8_t* rec, win::SIZE* extent) {
    // Clearing the lowest bit gives twice the half thickness lineBounds adds: 5 becomes 4, which
    // is 2 on each side.
    const int32_t side = MKP_rec_get<uint16_t>(rec, line::kThickness) & ~1;
    *extent = {side, side};
}

void rotate(Annotation*, uint8_t* rec, double, double cos, double sin, win::POINT pivot,
            win::POINT offset) {
    win::POINT a = first(rec), b = second(rec);
    MKP_geom_rotate_point(&a, cos, sin, pivot, offset);
    MKP_geom_rotate_point(&b, cos, sin, pivot, offset);
    setPoints(rec, a, b);
    // A rotation can carry the second point to the left of the first, so a Line has to be put in
    // order again.
    order(rec);
}

int32_t reflect(int32_t axis, int32_t v) {
    // Mirrors v about the axis as 2 * axis - v: axis 100 and v 30 give 170. Both terms are widened
    // first, so neither the doubling nor the negation overflows.
    return MKP_add32(2 * int64_t(axis), -int64_t(v));
}

void mirror(Annotation*, uint8_t* rec, int32_t axis) {
    const win::POINT a = first(rec), b = second(rec);
    setPoints(rec, {reflect(axis, a.x), a.y}, {reflect(axis, b.x), b.y});
    // Mirroring reverses left and right, so a Line that was in order comes out with its ends the
    // wrong way round until this call.
    order(rec);
}

void flip(Annotation*, uint8_t* rec, int32_t axis) {
    const win::POINT a = first(rec), b = second(rec);
    // The x values do not change here, so the order of a Line's ends still holds.
    setPoints(rec, {a.x, reflect(axis, a.y)}, {b.x, reflect(axis, b.y)});
}

// Returns 1 when the value was stored and 0 when the object has no such attribute, as with the
// arrow-head attributes on a Line. Values are cut to the width of their field without a range
// check: 65538 written to a 16-bit field is stored as 2.
int attributeSet(Annotation*, uint8_t* rec, uint16_t attribute, uintptr_t value) {
    switch (attribute) {
        case MKP_ATTRIBUTE_FOREGROUND:
            MKP_rec_put<uint32_t>(rec, foregroundAt(rec), uint32_t(value));
            return 1;
        case MKP_ATTRIBUTE_BACKGROUND:
            MKP_rec_put<uint32_t>(rec, backgroundAt(rec), uint32_t(value));
            return 1;
        case MKP_ATTRIBUTE_LINE_THICKNESS:
            MKP_rec_put<uint16_t>(rec, line::kThickness, uint16_t(value));
            return 1;
        case MKP_ATTRIBUTE_LINE_STYLE:
            MKP_rec_put<uint16_t>(rec, line::kStyle, uint16_t(value));
            return 1;
        case MKP_ATTRIBUTE_ARROW_HEAD_TYPE:
            if (!isArrow(rec)) return 0;
            MKP_rec_put<uint16_t>(rec, arrow::kHeadType, uint16_t(value));
            return 1;
        case MKP_ATTRIBUTE_ARROW_HEAD_SIZE:
            if (!isArrow(rec)) return 0;
            MKP_rec_put<uint16_t>(rec, arrow::kHeadSize, uint16_t(value));
            return 1;
        default:
            return 0;
    }
}

// Mirrors attributeSet case by case. On a return of 0 the caller's value is left untouched, so the
// result must be tested before the value is used.
int attributeGet(Annotation*, uint8_t* rec, uint16_t attribute, uintptr_t* value) {
    switch (attribute) {
        case MKP_ATTRIBUTE_FOREGROUND:
            *value = MKP_rec_get<uint32_t>(rec, foregroundAt(rec));
            return 1;
        case MKP_ATTRIBUTE_BACKGROUND:
            *value = MKP_rec_get<uint32_t>(rec, backgroundAt(rec));
            return 1;
        case MKP_ATTRIBUTE_LINE_THICKNESS:
            *value = MKP_rec_get<uint16_t>(rec, line::kThickness);
            return 1;
        case MKP_ATTRIBUTE_LINE_STYLE:
            *value = MKP_rec_get<uint16_t>(rec, line::kStyle);
            return 1;
        case MKP_ATTRIBUTE_ARROW_HEAD_TYPE:
            if (!isArrow(rec)) return 0;
            *value = MKP_rec_get<uint16_t>(rec, arrow::kHeadType);
            return 1;
        case MKP_ATTRIBUTE_ARROW_HEAD_SIZE:
            if (!isArrow(rec)) return 0;
            *value = MKP_rec_get<uint16_t>(rec, arrow::kHeadSize);
            return 1;
        default:
            return 0;
    }
}

void frameGet(Annotation*, uint8_t* rec, uint16_t* kind, win::RECT* frame) {
    *kind = 2;
    // The points go out unsorted, so that resize can put them back in the same places and an Arrow
    // keeps its head at the first.
    const win::POINT a = first(rec), b = second(rec);
    *frame = {a.x, a.y, b.x, b.y};
}

// Fills in the attributes of a new record; the end points come later, from creation or from a
// block. It must run before creation, which reads the foreground colour back out of the record to
// draw the band.
MKP_error_code prepare(Annotation* ann, uint8_t* rec) {
    const MKP_next_attributes& n = *ann->next_attributes;
    MKP_rec_put<uint16_t>(rec, line::kThickness, n.line_thickness);
    MKP_rec_put<uint16_t>(rec, line::kStyle, n.line_style);
    MKP_rec_put<uint32_t>(rec, foregroundAt(rec), n.foreground);
    MKP_rec_put<uint32_t>(rec, backgroundAt(rec), n.background);
    if (isArrow(rec)) {
        // The head settings come from the annotation itself and not from the next-object
        // attributes used above.
        MKP_rec_put<uint16_t>(rec, arrow::kHeadType, ann->arrow_head_type);
        MKP_rec_put<uint16_t>(rec, arrow::kHeadSize, ann->arrow_head_size);
    }
    return MKP_SUCCESS;
}

// The block holds device coordinates as four 32-bit values at offsets 6, 10, 14 and 18. describe
// writes the same layout, but a Line given right to left comes back with its ends exchanged,
// because order() runs here.
void fromBlock(Annotation* ann, uint8_t* rec, const uint8_t* block) {
    setPoints(
        rec,
        MKP_view_to_logical(ann, {MKP_rec_get<int32_t>(block, 6), MKP_rec_get<int32_t>(block, 10)}),
        MKP_view_to_logical(ann,
                            {MKP_rec_get<int32_t>(block, 14), MKP_rec_get<int32_t>(block, 18)}));
    order(rec);
}

void describe(Annotation* ann, const uint8_t* rec, uint8_t* block) {
    const win::POINT a = MKP_view_to_device(ann, first(rec));
    const win::POINT b = MKP_view_to_device(ann, second(rec));
    MKP_rec_put<int32_t>(block, 6, a.x);
    MKP_rec_put<int32_t>(block, 10, a.y);
    MKP_rec_put<int32_t>(block, 14, b.x);
    MKP_rec_put<int32_t>(block, 18, b.y);
}

RubberBandState* runningLine = nullptr;

void lineFigure(win::HDC dc, win::POINT a, win::POINT b) {
    MKP_draw_line(dc, a.x, a.y, b.x, b.y);
}

// Runs the modal drag and fills the record only when it is accepted. Unlike arrowCreate it needs
// no test of its own for a running drag: it changes no shared drawing state beforehand, and
// kBandRunning is handled after the call.
MKP_error_code lineCreate(Annotation* ann, win::HWND host, win::POINT logical, uint8_t* rec) {
    win::POINT a, b;
    const int end =
        MKP_rubber_band_run(ann, host, logical, MKP_rec_get<uint32_t>(rec, line::kForeground),
                            win::PS_SOLID, &runningLine, lineFigure, &a, &b);
    if (end == kBandRunning) return MKP_SUCCESS;
    if (end < 0) return end;
    if (end != kBandAccepted) return MKP_ERR_INTERRUPTED;
    // The band reports device points. They are converted and ordered before the ready mark is set,
    // and the object is painted last, from a complete record.
    setPoints(rec, MKP_view_to_logical(ann, a), MKP_view_to_logical(ann, b));
    order(rec);
    rec[kOffReady] = 1;
    MKP_paint_new_object(ann, host, kLineType.ops, rec);
    return MKP_SUCCESS;
}

// ---- Arrow ----

ArrowHead headOf(Annotation* ann, const uint8_t* rec) {
    // The head is computed in device coordinates, so its results need MKP_view_to_logical before
    // they are compared with anything in the record.
    return MKP_arrow_head(ann, MKP_view_to_device(ann, first(rec)),
                          MKP_view_to_device(ann, second(rec)),
                          MKP_rec_get<uint16_t>(rec, arrow::kHeadSize));
}

void arrowPaint(Annotation* ann, uint8_t* rec, win::HDC dc) {
    const win::COLORREF foreground = MKP_rec_get<uint32_t>(rec, arrow::kForeground);
    const int rop = win::SetROP2(dc, win::R2_COPYPEN);
    // Gaps in a dashed or dotted pen show the background colour only in OPAQUE mode, so the mode
    // is set here and put back at the end.
    const int backMode = win::SetBkMode(dc, win::OPAQUE);
    win::SetBkColor(dc, MKP_rec_get<uint32_t>(rec, arrow::kBackground));
    const int width = MKP_view_length_to_device(ann, MKP_rec_get<uint16_t>(rec, line::kThickness));
    win::HPEN pen = win::CreatePen(MKP_rec_get<uint16_t>(rec, line::kStyle), width, foreground);
    if (!pen) pen = win::CreatePen(win::PS_SOLID, width, foreground);
    const win::HGDIOBJ previousPen = win::SelectObject(dc, pen);
    const uint16_t type = MKP_rec_get<uint16_t>(rec, arrow::kHeadType);
    win::HBRUSH brush{};
    win::HGDIOBJ previousBrush{};
    // Types 1 and 3 are the filled heads, drawn with Polygon, and only they need a brush. The
    // nearest colour the screen can show is used, so that the fill is a plain colour and not a
    // dithered one.
    if (type == 1 || type == 3) {
        win::HDC screen = win::GetDC(win::HWND());
        brush = win::CreateSolidBrush(win::GetNearestColor(screen, foreground));
        win::ReleaseDC(win::HWND(), screen);
        previousBrush = win::SelectObject(dc, brush);
    }
    const ArrowHead h = headOf(ann, rec);
    // The type chooses both the head's shape and where the shaft begins. A value above 3 matches
    // no case and draws nothing, not even the shaft.
    switch (type) {
        case 0:
            MKP_draw_line(dc, h.head.x, h.head.y, h.tail.x, h.tail.y);
            MKP_draw_line(dc, h.head.x, h.head.y, h.wingPlus.x, h.wingPlus.y);
            MKP_draw_line(dc, h.head.x, h.head.y, h.wingMinus.x, h.wingMinus.y);
            break;
        case 1: {
            MKP_draw_line(dc, h.head.x, h.head.y, h.tail.x, h.tail.y);
            const win::POINT p[3] = {h.head, h.wingPlus, h.wingMinus};
            win::Polygon(dc, p, 3);
            break;
        }
        case 2: {
            // This head is an unfilled outline, so the shaft starts at its base; from the tip it
            // would show through the open triangle. The fourth point repeats the first, because
            // Polyline does not close a figure by itself.
            MKP_draw_line(dc, h.base.x, h.base.y, h.tail.x, h.tail.y);
            const win::POINT p[4] = {h.head, h.wingPlus, h.wingMinus, h.head};
            win::Polyline(dc, p, 4);
            break;
        }
        case 3: {
            MKP_draw_line(dc, h.head.x, h.head.y, h.tail.x, h.tail.y);
            // The notch lies on the shaft halfway into the head, and visiting it between the two
            // wings gives the back edge its inward point.
            const win::POINT p[4] = {h.head, h.wingPlus, h.notch, h.wingMinus};
            win::Polygon(dc, p, 4);
            break;
        }
        default:
            break;
    }
    // previousBrush is set only along with the brush, so restoring it belongs under the same test.
    if (brush) {
        win::SelectObject(dc, previousBrush);
        win::DeleteObject(brush);
    }
    win::SelectObject(dc, previousPen);
    win::DeleteObject(pen);
    win::SetBkMode(dc, backMode);
    win::SetROP2(dc, rop);
}

// Starts from the plain line's box and stretches it to take in both wing tips, which can stick out
// sideways. The tips are device points and are converted to logical ones before they are merged.
void arrowBounds(Annotation* ann, uint8_t* rec, win::RECT* bounds) {
    lineBounds(ann, rec, bounds);
    const ArrowHead h = headOf(ann, rec);
    for (win::POINT w : {h.wingPlus, h.wingMinus}) {
        const win::POINT p = MKP_view_to_logical(ann, w);
        bounds->left = std::min(bounds->left, p.x);
        bounds->top = std::min(bounds->top, p.y);
        bounds->right = std::max(bounds->right, p.x);
        bounds->bottom = std::max(bounds->bottom, p.y);
    }
}

// The smallest size must leave room for the head as well as for the pen. Across the shaft that is
// the spread of the tip and both wings; along it, the distance from tip to base.
void arrowPenExtent(Annotation* ann, uint8_t* rec, win::SIZE* extent) {
    linePenExtent(ann, rec, extent);
    const ArrowHead h = headOf(ann, rec);
    const win::POINT head = MKP_view_to_logical(ann, h.head);
    const win::POINT plus = MKP_view_to_logical(ann, h.wingPlus);
    const win::POINT minus = MKP_view_to_logical(ann, h.wingMinus);
    const win::POINT base = MKP_view_to_logical(ann, h.base);
    const win::POINT a = first(rec), b = second(rec);
    // Largest less smallest of three values, subtracted in 64 bits: 0, 13 and -12 give 25.
    auto spread = [](int32_t u, int32_t v, int32_t w) {
        return int32_t(std::max({u, v, w}) - int64_t(std::min({u, v, w})));
    };
    // A steeper than diagonal arrow takes its width from the spread and its height from the head's
    // length; others, an exact diagonal included, do the reverse. A level head 50 long with wings
    // at 13 and -12 needs at least 50 by 25.
    if (std::llabs(int64_t(a.y) - b.y) > std::llabs(int64_t(a.x) - b.x)) {
        extent->cx = std::max(extent->cx, spread(head.x, plus.x, minus.x));
        extent->cy = std::max<int32_t>(extent->cy, int32_t(std::llabs(int64_t(head.y) - base.y)));
    } else {
        extent->cy = std::max(extent->cy, spread(head.y, plus.y, minus.y));
        extent->cx = std::max<int32_t>(extent->cx, int32_t(std::llabs(int64_t(head.x) - base.x)));
    }
}

// The Arrow's creation: the anchor is the head, the current point the tail.
struct ArrowBand {
    // The band callback receives only a DC and two points, so whatever else the head needs is
    // parked here during the drag. arrowCreate owns the brush.
    Annotation* ann;
    uint16_t type, size;
    win::HBRUSH brush;
};
ArrowBand arrowBand{};
RubberBandState* runningArrow = nullptr;

void arrowFigure(win::HDC dc, win::POINT a, win::POINT b) {
    const win::HGDIOBJ previous = win::SelectObject(dc, arrowBand.brush);
    MKP_arrow_rubber_band(arrowBand.ann, dc, a, b, arrowBand.type, arrowBand.size);
    win::SelectObject(dc, previous);
}

MKP_error_code arrowCreate(Annotation* ann, win::HWND host, win::POINT logical, uint8_t* rec) {
    // Must come before arrowBand is filled: a nested call would otherwise overwrite the settings
    // and the brush of the drag in progress.
    if (runningArrow != nullptr) return MKP_SUCCESS;
    const win::COLORREF colour = MKP_rec_get<uint32_t>(rec, arrow::kForeground);
    win::HDC screen = win::GetDC(host);
    // The brush takes the inverted colour because the band is drawn in XOR: over white, 0xFFFF00
    // leaves 0x0000FF, the colour the finished arrow will have. The mask clears the top byte,
    // which ~ has set.
    arrowBand = {ann, ann->arrow_head_type, ann->arrow_head_size,
                 win::CreateSolidBrush(win::GetNearestColor(screen, ~colour & 0xFFFFFF))};
    win::ReleaseDC(host, screen);
    win::POINT a, b;
    const int end = MKP_rubber_band_run(ann, host, logical, colour, win::PS_SOLID, &runningArrow,
                                        arrowFigure, &a, &b);
    win::DeleteObject(arrowBand.brush);
    // Copied out before arrowBand is cleared. The record then gets the type and size the user saw
    // during the drag, even if the annotation's settings changed meanwhile. No order() follows, as
    // the anchor has to stay the head.
    const uint16_t type = arrowBand.type, size = arrowBand.size;
    arrowBand = {};
    if (end == kBandRunning) return MKP_SUCCESS;
    if (end < 0) return end;
    if (end != kBandAccepted) return MKP_ERR_INTERRUPTED;
    setPoints(rec, MKP_view_to_logical(ann, a), MKP_view_to_logical(ann, b));
    MKP_rec_put<uint16_t>(rec, arrow::kHeadType, type);
    MKP_rec_put<uint16_t>(rec, arrow::kHeadSize, size);
    rec[kOffReady] = 1;
    MKP_paint_new_object(ann, host, kArrowType.ops, rec);
    return MKP_SUCCESS;
}

}  // namespace

// Wings and base all lie at the same distance from the tip, the wings turned 15 degrees to either
// side of the direction towards the tail. The length does not depend on the shaft, so a short
// arrow can have a head longer than itself.
ArrowHead MKP_arrow_head(const Annotation* ann, win::POINT head, win::POINT tail,
                         uint16_t size) noexcept {
    int32_t physical = 0, physicalHeight = 0, display = 0, displayHeight = 0;
    MKP_view_physical_size_get(ann, &physical, &physicalHeight);
    MKP_view_virtual_size_get(ann, &display, &displayHeight);
    // Scales the size by display over physical width: 100 with a physical width of 400 and a
    // display width of 200 gives 50. A width of zero or less gives length 0, which avoids the
    // division and folds the head into the tip.
    const int32_t length = physical > 0 ? MKP_trunc(double(size) / physical * display) : 0;
    const double theta = std::atan2(double(tail.y) - head.y, double(tail.x) - head.x);
    // Coinciding ends have no direction, and atan2 would report angle 0 and so a level head. at()
    // returns the tip for each point instead.
    const bool same = head.x == tail.x && head.y == tail.y;
    auto at = [&](int32_t d, double a) -> win::POINT {
        if (same) return head;
        // With the tip at (0, 0), the tail at (100, 0) and a length of 50, the plus wing is 48.3
        // and 12.9 away; adding 0.5 before cutting gives (48, 13).
        return {MKP_add32(head.x, MKP_trunc(d * std::cos(theta + a) + 0.5)),
                MKP_add32(head.y, MKP_trunc(d * std::sin(theta + a) + 0.5))};
    };
    return {head,
            tail,
            at(length, kWingAngle),
            at(length, -kWingAngle),
            at(length, 0),
            at(length / 2, 0)};
}

void MKP_arrow_rubber_band(const Annotation* ann, win::HDC dc, win::POINT head, win::POINT tail,
                           uint16_t type, uint16_t size) noexcept {
    // Uses the same geometry as arrowPaint, so the band predicts the finished arrow.
    const ArrowHead h = MKP_arrow_head(ann, head, tail, size);
    switch (type) {
        case 0:
            MKP_draw_line(dc, h.head.x, h.head.y, h.tail.x, h.tail.y);
            MKP_draw_line(dc, h.head.x, h.head.y, h.wingPlus.x, h.wingPlus.y);
            MKP_draw_line(dc, h.head.x, h.head.y, h.wingMinus.x, h.wingMinus.y);
            break;
        case 1: {
            // The shaft stops at the base here, where arrowPaint runs it to the tip. In XOR a
            // shaft under the filled head would cancel out part of it; type 3 stops at the notch
            // for the same reason.
            MKP_draw_line(dc, h.base.x, h.base.y, h.tail.x, h.tail.y);
            const win::POINT p[3] = {h.head, h.wingPlus, h.wingMinus};
            win::Polygon(dc, p, 3);
            break;
        }
        case 2: {
            MKP_draw_line(dc, h.base.x, h.base.y, h.tail.x, h.tail.y);
            const win::POINT p[4] = {h.head, h.wingPlus, h.wingMinus, h.head};
            win::Polyline(dc, p, 4);
            break;
        }
        case 3: {
            MKP_draw_line(dc, h.notch.x, h.notch.y, h.tail.x, h.tail.y);
            const win::POINT p[4] = {h.head, h.wingPlus, h.notch, h.wingMinus};
            win::Polygon(dc, p, 4);
            break;
        }
        default:
            break;
    }
}

// Entries are matched by position, so their order must follow the declaration of MKP_object_type.
const MKP_object_type kLineType = {
    MKP_OBJECT_LINE,
    line::kSize,
    {
        linePaint,
        hitTest,
        lineBounds,
        move,
        resize,
        linePenExtent,
        rotate,
        mirror,
        flip,
        attributeSet,
        attributeGet,
        nullptr,  // edit
        nullptr,  // activate
        frameGet,
    },
    prepare,
    lineCreate,
    fromBlock,
    describe,
};

// Shares the Line's functions wherever isArrow is enough to tell the two apart. Painting, bounds,
// pen extent and creation have their own versions because of the head, and an edit handler is
// added.
const MKP_object_type kArrowType = {
    MKP_OBJECT_ARROW,
    arrow::kSize,
    {
        arrowPaint,
        hitTest,
        arrowBounds,
        move,
        resize,
        arrowPenExtent,
        rotate,
        mirror,
        flip,
        attributeSet,
        attributeGet,
        MKP_arrow_style_edit,
        nullptr,  // activate
        frameGet,
    },
    prepare,
    arrowCreate,
    fromBlock,
    describe,
};

}  // namespace mkp
