// The Rectangle (object code 4): the box record drawn as its outline (a
// four-point polygon when rotated off the right angles), with the fill rule
// and a resize that keeps a rotated box centred.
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
#include "engine/record.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

namespace {

// Pi taken as 3.14159, over 18000.
constexpr double kRadiansPerHundredth = 0.00017453277777777779;

// Its address goes to MKP_rubber_band_run on each create, so all hosts share this one slot.
RubberBandState* runningBand = nullptr;

// Callback of the rubber band. The corners are sorted because the drag may run in any direction.
void bandFigure(win::HDC dc, win::POINT a, win::POINT b) {
    win::Rectangle(dc, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                   std::max(a.y, b.y));
}

// Draws straight from the stored corners at angle 0. Otherwise it rotates them, converts them to
// device coordinates and picks a GDI Rectangle for the right angles or a Polygon for the rest. The
// angle is in hundredths of a degree.
void paint(Annotation* ann, uint8_t* rec, win::HDC dc) {
    const win::COLORREF foreground = MKP_rec_get<uint32_t>(rec, box::kForeground);
    const win::COLORREF background = MKP_rec_get<uint32_t>(rec, box::kBackground);
    win::HDC screen = win::GetDC(win::HWND());
    const int backMode = win::SetBkMode(dc, win::OPAQUE);
    win::SetBkColor(dc, background);
    const int width = MKP_view_length_to_device(ann, MKP_rec_get<uint16_t>(rec, box::kThickness));
    win::HPEN pen = win::CreatePen(MKP_rec_get<uint16_t>(rec, box::kStyle), width, foreground);
    // A style CreatePen refuses falls back to a solid line of the same width and colour.
    if (!pen) pen = win::CreatePen(win::PS_SOLID, width, foreground);
    const win::HGDIOBJ previousPen = win::SelectObject(dc, pen);

    const BoxCorners c = MKP_box_corners(rec);
    const win::POINT first = MKP_view_to_device(ann, {c.x1, c.y1});
    FillState fill;
    // The fill must be set up before the shape is drawn and ended before the screen DC is
    // released.
    MKP_fill_begin(dc, screen, MKP_rec_get<uint16_t>(rec, box::kMode),
                   MKP_rec_get<uint16_t>(rec, box::kPattern), foreground, background, first, &fill);
    const uint16_t angle = MKP_rec_get<uint16_t>(rec, box::kAngle);
    if (angle == 0) {
        const win::POINT second = MKP_view_to_device(ann, {c.x2, c.y2});
        win::Rectangle(dc, first.x, first.y, second.x, second.y);
    } else {
        win::POINT p[4];
        MKP_box_rotated_corners(rec, p);
        for (win::POINT& q : p) q = MKP_view_to_device(ann, q);
        int32_t left = p[0].x, top = p[0].y, right = p[0].x, bottom = p[0].y;
        for (const win::POINT& q : p) {
            left = std::min(left, q.x);
            top = std::min(top, q.y);
            right = std::max(right, q.x);
            bottom = std::max(bottom, q.y);
        }
        // At right angles the four points form an upright box, drawn from their extremes with one
        // pixel taken off two sides. Extremes of 10, 20, 110, 70 give (11, 20, 110, 69) at 9000
        // and 18000, and (10, 21, 109, 70) at 27000.
        if (angle == 9000 || angle == 18000) {
            win::Rectangle(dc, left + 1, top, right, bottom - 1);
        } else if (angle == 27000) {
            win::Rectangle(dc, left, top + 1, right - 1, bottom);
        } else {
            win::Polygon(dc, p, 4);
        }
    }
    MKP_fill_end(dc, &fill);
    win::SetBkMode(dc, backMode);
    win::SelectObject(dc, previousPen);
    win::DeleteObject(pen);
    win::ReleaseDC(win::HWND(), screen);
}

// Anywhere inside the widened bounds counts, whether or not the box is filled. Thickness 5 gives a
// margin of 2 + 6 = 8. The margin is 64-bit, so the sums cannot overflow.
int hitTest(Annotation* ann, uint8_t* rec, win::POINT p) {
    win::RECT b;
    MKP_box_bounds_get(ann, rec, &b);
    const int64_t margin = MKP_rec_get<uint16_t>(rec, box::kThickness) / 2 + 6;
    return p.x >= b.left - margin && p.x <= b.right + margin && p.y >= b.top - margin &&
                   p.y <= b.bottom + margin
               ? 1
               : 0;
}

win::POINT rotated(win::POINT p, double radians, win::POINT pivot) {
    MKP_geom_rotate_point(&p, std::cos(radians), std::sin(radians), pivot, {0, 0});
    return p;
}

// The midpoint rounded down, in either argument order: half(3, 8) is 5 and half(-3, -8) is -6.
// Working in 64 bits avoids the overflow of a + b.
int32_t half(int64_t a, int64_t b) {
    return int32_t(a + ((b - a) >> 1));
}

// The record holds unrotated corners and an angle, while r describes the box as it appears on the
// page. At 0 and 180 degrees the axes agree and the common box code serves; quarter turns swap
// them, and other angles can only be grown about the centre.
void resize(Annotation* ann, uint8_t* rec, const win::RECT* r) {
    const uint16_t angle = MKP_rec_get<uint16_t>(rec, box::kAngle);
    if (angle == 0 || angle == 18000) {
        MKP_box_resize(ann, rec, r);
        return;
    }
    win::RECT b;
    MKP_box_bounds_get(ann, rec, &b);
    const BoxCorners c = MKP_box_corners(rec);
    if (angle == 9000 || angle == 27000) {
        const double radians = angle * kRadiansPerHundredth;
        const win::POINT centre{half(b.left, b.right), half(b.top, b.bottom)};
        // Turning the stored corners gives the box as seen, without its pen width. Each edge then
        // moves by the difference between new and old bounds, so the pen width cancels out.
        const win::POINT p = rotated({c.x1, c.y1}, radians, centre);
        const win::POINT q = rotated({c.x2, c.y2}, radians, centre);
        const int32_t left = MKP_add32(std::min(p.x, q.x), int64_t(r->left) - b.left);
        const int32_t right = MKP_add32(std::max(p.x, q.x), int64_t(r->right) - b.right);
        const int32_t top = MKP_add32(std::min(p.y, q.y), int64_t(r->top) - b.top);
        const int32_t bottom = MKP_add32(std::max(p.y, q.y), int64_t(r->bottom) - b.bottom);
        // Turning back about the new box's own centre keeps that centre in place. Corners (0, 0)
        // and (100, 40) at 9000, turned about (50, 20), appear as x 30 to 70, y -30 to 70. Moving
        // the right edge by 20 makes x 30 to 90 with centre (60, 20), and turning back stores (10,
        // -10) and (110, 50): the stored height grew, not the width.
        const win::POINT own{half(left, right), half(top, bottom)};
        const win::POINT s = rotated({left, top}, -radians, own);
        const win::POINT t = rotated({right, bottom}, -radians, own);
        // The turn may swap the corners, so they are sorted again before storing.
        MKP_box_corners_set(
            rec, {std::min(s.x, t.x), std::min(s.y, t.y), std::max(s.x, t.x), std::max(s.y, t.y)});
        return;
    }
    // Other angles grow both axes alike, by the largest edge change.
    int64_t d = int64_t(b.left) - r->left;
    if (std::llabs(int64_t(r->right) - b.right) > std::llabs(d)) {
        d = int64_t(r->right) - b.right;
    } else if (std::llabs(int64_t(r->top) - b.top) > std::llabs(d)) {
        d = int64_t(b.top) - r->top;
    } else if (std::llabs(int64_t(r->bottom) - b.bottom) > std::llabs(d)) {
        d = int64_t(r->bottom) - b.bottom;
    }
    // Each side takes half, which leaves the centre in place: 10 moves every side by 5. An odd
    // change loses its remainder, so 5 moves each by 2.
    const int64_t h = d / 2;
    BoxCorners n = c;
    // The stored corners may be in either order. The larger coordinate always takes +h, so growing
    // works for both orders without reordering them.
    if (n.x2 >= n.x1) {
        n.x2 = MKP_add32(n.x2, h);
        n.x1 = MKP_add32(n.x1, -h);
    } else {
        n.x1 = MKP_add32(n.x1, h);
        n.x2 = MKP_add32(n.x2, -h);
    }
    if (n.y2 >= n.y1) {
        n.y2 = MKP_add32(n.y2, h);
        n.y1 = MKP_add32(n.y1, -h);
    } else {
        n.y1 = MKP_add32(n.y1, h);
        n.y2 = MKP_add32(n.y2, -h);
    }
    MKP_box_corners_set(rec, n);
}

// Success does not by itself mean a finished object: when a band is already running the record is
// left untouched and not marked ready.
MKP_error_code create(Annotation* ann, win::HWND host, win::POINT logical, uint8_t* rec) {
    win::POINT a, b;
    const int end =
        MKP_rubber_band_run(ann, host, logical, MKP_rec_get<uint32_t>(rec, box::kForeground),
                            win::PS_SOLID, &runningBand, bandFigure, &a, &b);
    if (end == kBandRunning) return MKP_SUCCESS;
    // Negative results are error codes and pass through; any other end except acceptance counts as
    // interrupted.
    if (end < 0) return end;
    if (end != kBandAccepted) return MKP_ERR_INTERRUPTED;
    // Swaps whole points, so only x is put in order. A drag from (50, 10) to (20, 40) gives (20,
    // 40) and (50, 10), with y1 above y2 in value, which is why resize handles both orders.
    if (b.x < a.x) std::swap(a, b);
    const win::POINT first = MKP_view_to_logical(ann, a);
    const win::POINT second = MKP_view_to_logical(ann, b);
    MKP_box_corners_set(rec, {first.x, first.y, second.x, second.y});
    rec[kOffReady] = 1;
    // Comes last because painting reads the corners just stored.
    MKP_paint_new_object(ann, host, kRectangleType.ops, rec);
    return MKP_SUCCESS;
}

}  // namespace

// Only painting, hit testing, resizing and creation are the Rectangle's own; the other entries are
// the shared box methods. The entries are positional, so their order must match the type's
// declaration.
const MKP_object_type kRectangleType = {
    MKP_OBJECT_RECTANGLE,
    box::kSize,
    {
        paint,
        hitTest,
        MKP_box_bounds_get,
        MKP_box_move,
        resize,
        MKP_box_pen_extent_get,
        MKP_box_rotate,
        MKP_box_mirror,
        MKP_box_flip,
        MKP_box_attribute_set,
        MKP_box_attribute_get,
        nullptr,  // edit
        nullptr,  // activate
        MKP_box_frame_get,
    },
    MKP_box_prepare,
    create,
    MKP_box_from_block,
    MKP_box_describe,
};

}  // namespace mkp
