// The Ellipse (object code 5): a box record drawn as the ellipse inscribed
// in its box (the rotated box's bounds when it has an angle), with the fill
// rule; created by dragging a rubber band.
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/paint.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/handle.h"
#include "engine/record.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

namespace {

// Draws an ellipse inside a box record and creates one by dragging. The fill is set up and undone
// by a pair of shared calls around the drawing, and most other operations are the shared box
// routines named in the type table. This pointer belongs to the rubber band and is handed to it by
// address.
RubberBandState* runningBand = nullptr;

// Grows an extent below 2 by 2, so that a degenerate figure still shows.
int32_t widened(int32_t from, int32_t to) {
    // The difference is taken in 64 bits because two distant coordinates can overflow 32. From 10
    // to 11 the end becomes 13, and an end near the top of the range stops at INT32_MAX.
    return int64_t(to) - from < 2 ? int32_t(std::min<int64_t>(int64_t(to) + 2, INT32_MAX)) : to;
}

void bandFigure(win::HDC dc, win::POINT a, win::POINT b) {
    const int32_t left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const int32_t top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    win::Ellipse(dc, left, top, right + (right - left < 2 ? 2 : 0),
                 bottom + (bottom - top < 2 ? 2 : 0));
}

void paint(Annotation* ann, uint8_t* rec, win::HDC dc) {
    const win::COLORREF foreground = MKP_rec_get<uint32_t>(rec, box::kForeground);
    const win::COLORREF background = MKP_rec_get<uint32_t>(rec, box::kBackground);
    const uint16_t style = MKP_rec_get<uint16_t>(rec, box::kStyle);
    win::HDC screen = win::GetDC(win::HWND());

    const int backMode = win::SetBkMode(dc, win::OPAQUE);
    win::SetBkColor(dc, background);
    const int width = MKP_view_length_to_device(ann, MKP_rec_get<uint16_t>(rec, box::kThickness));
    // A solid outline stays inside the box.
    win::HPEN pen =
        win::CreatePen(style == 0 ? int(win::PS_INSIDEFRAME) : style, width, foreground);
    // Falls back to a solid pen if the stored style gives none, so the outline still appears.
    if (!pen) pen = win::CreatePen(win::PS_INSIDEFRAME, width, foreground);
    const win::HGDIOBJ previousPen = win::SelectObject(dc, pen);
    win::SetBkColor(dc, win::GetNearestColor(screen, background));

    win::RECT drawn;
    // A rotated box is drawn as the ellipse in its upright bounds, so the ellipse itself is not
    // tilted.
    if (MKP_rec_get<uint16_t>(rec, box::kAngle) == 0) {
        const BoxCorners c = MKP_box_corners(rec);
        drawn = {c.x1, c.y1, c.x2, c.y2};
    } else {
        drawn = MKP_box_rotated_bounds(rec);
    }
    const win::POINT first = MKP_view_to_device(ann, {drawn.left, drawn.top});
    const win::POINT second = MKP_view_to_device(ann, {drawn.right, drawn.bottom});

    FillState fill;
    // The first corner anchors the hatch. MKP_fill_end must follow on the same DC, since it
    // restores the brush and raster operation and deletes the brush.
    MKP_fill_begin(dc, screen, MKP_rec_get<uint16_t>(rec, box::kMode),
                   MKP_rec_get<uint16_t>(rec, box::kPattern), foreground, background, first, &fill);
    win::Ellipse(dc, first.x, first.y, widened(first.x, second.x), widened(first.y, second.y));
    MKP_fill_end(dc, &fill);

    win::SetBkMode(dc, backMode);
    // The pen leaves the DC before it is deleted.
    win::SelectObject(dc, previousPen);
    win::DeleteObject(pen);
    win::ReleaseDC(win::HWND(), screen);
}

// Tests the widened box and not the curve, so a click in a corner outside the ellipse also hits. A
// thickness of 8 gives a margin of 8 / 2 + 6 = 10.
int hitTest(Annotation*, uint8_t* rec, win::POINT p) {
    const BoxCorners c = MKP_box_corners(rec);
    const int64_t margin = MKP_rec_get<uint16_t>(rec, box::kThickness) / 2 + 6;
    const int64_t left = std::min(c.x1, c.x2) - margin, right = std::max(c.x1, c.x2) + margin;
    const int64_t top = std::min(c.y1, c.y2) - margin, bottom = std::max(c.y1, c.y2) + margin;
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom ? 1 : 0;
}

MKP_error_code create(Annotation* ann, win::HWND host, win::POINT logical, uint8_t* rec) {
    const win::COLORREF colour = MKP_rec_get<uint32_t>(rec, box::kForeground);
    win::POINT a, b;
    const int end = MKP_rubber_band_run(ann, host, logical, colour, win::PS_INSIDEFRAME,
                                        &runningBand, bandFigure, &a, &b);
    if (end == kBandRunning) return MKP_SUCCESS;
    if (end < 0) return end;
    if (end != kBandAccepted) return MKP_ERR_INTERRUPTED;
    // Swaps whole points, so x ascends but y may not: a drag from (50, 10) to (20, 40) is stored
    // as (20, 40), (50, 10). That is why hitTest sorts the coordinates again.
    if (b.x < a.x) std::swap(a, b);
    const win::POINT first = MKP_view_to_logical(ann, a);
    const win::POINT second = MKP_view_to_logical(ann, b);
    MKP_box_corners_set(rec, {first.x, first.y, second.x, second.y});
    // The record counts as ready only once its corners are stored.
    rec[kOffReady] = 1;
    MKP_paint_new_object(ann, host, kEllipseType.ops, rec);
    return MKP_SUCCESS;
}

}  // namespace

// The two null entries mean that an ellipse has no dialog and no press behaviour.
const MKP_object_type kEllipseType = {
    MKP_OBJECT_ELLIPSE,
    box::kSize,
    {
        paint,
        hitTest,
        MKP_box_bounds_get,
        MKP_box_move,
        MKP_box_resize,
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
