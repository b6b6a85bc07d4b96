// The point-list types: the Polygon (object code 7), a closed figure that
// may be filled, and the Polyline (8) and Freehand (9), open lines. Their
// records grow by eight bytes a point; every operation works within the
// stored count held to what the record's length holds.
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/paint.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/geometry.h"
#include "engine/handle.h"
#include "engine/memory.h"
#include "engine/next.h"
#include "engine/record.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

namespace {

// Implements painting, hit testing, geometry and attributes for three record types that share one
// layout up to the background colour and then diverge. Every access to the points goes through
// count, countAt and pointsAt, which choose the offsets from the record's object code, so that
// code must be in place first. A record starts in prepare with a count of zero; its points arrive
// later through MKP_point_list_record, which builds a larger record and frees the prepared one.
// Points are kept in logical coordinates and converted to device coordinates only for painting and
// for blocks.
constexpr size_t kThickness = 14, kStyle = 16, kForeground = 20, kBackground = 24;
// Valid in Polygon records only: in the open lines offset 28 holds the point count, so writing a
// pattern or mode there would corrupt it.
constexpr size_t kPattern = 28, kMode = 30;

bool isPolygon(const uint8_t* rec) {
    return MKP_rec_code(rec) == MKP_OBJECT_POLYGON;
}
// The Polygon's pattern and mode take four bytes, which pushes its count and points four bytes
// further than in the open lines.
size_t countAt(const uint8_t* rec) {
    return isPolygon(rec) ? 32 : 28;
}
size_t pointsAt(const uint8_t* rec) {
    return isPolygon(rec) ? 36 : 32;
}

// The stored count, no more than the record's bytes hold.
uint32_t count(const uint8_t* rec) {
    // A length shorter than the header must be caught first, or the unsigned subtraction below
    // would wrap to a huge count. For a Polygon of 60 bytes the limit is (60 - 36) / 8 = 3 points,
    // whatever count is stored.
    const uint32_t length = MKP_rec_length(rec);
    const size_t head = pointsAt(rec);
    if (length < head) return 0;
    return std::min<uint32_t>(MKP_rec_get<uint32_t>(rec, countAt(rec)),
                              uint32_t((length - head) / 8));
}
// Does not check i; callers stay below count(rec).
win::POINT point(const uint8_t* rec, uint32_t i) {
    const size_t at = pointsAt(rec) + 8 * size_t(i);
    return {MKP_rec_get<int32_t>(rec, at), MKP_rec_get<int32_t>(rec, at + 4)};
}
void setPoint(uint8_t* rec, uint32_t i, win::POINT p) {
    const size_t at = pointsAt(rec) + 8 * size_t(i);
    MKP_rec_put<int32_t>(rec, at, p.x);
    MKP_rec_put<int32_t>(rec, at + 4, p.y);
}

// The points' own box; an empty list gives (2147483647, 2147483647, 0, 0).
win::RECT pointBox(const uint8_t* rec) {
    const uint32_t n = count(rec);
    if (n == 0) return {INT32_MAX, INT32_MAX, 0, 0};
    const win::POINT p0 = point(rec, 0);
    win::RECT b{p0.x, p0.y, p0.x, p0.y};
    for (uint32_t i = 1; i < n; ++i) {
        const win::POINT p = point(rec, i);
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
    }
    return b;
}

// The stored thickness is logical and is scaled to the view here. When CreatePen refuses the
// stored style, a solid pen of the same width and colour takes its place. The caller deletes the
// pen.
win::HPEN makePen(Annotation* ann, const uint8_t* rec) {
    const int width = MKP_view_length_to_device(ann, MKP_rec_get<uint16_t>(rec, kThickness));
    const win::COLORREF foreground = MKP_rec_get<uint32_t>(rec, kForeground);
    win::HPEN pen = win::CreatePen(MKP_rec_get<uint16_t>(rec, kStyle), width, foreground);
    return pen ? pen : win::CreatePen(win::PS_SOLID, width, foreground);
}

void polylinePaint(Annotation* ann, uint8_t* rec, win::HDC dc) {
    const int rop = win::SetROP2(dc, win::R2_COPYPEN);
    // With an opaque background the gaps of a dashed or dotted pen are filled with the background
    // colour set next.
    const int backMode = win::SetBkMode(dc, win::OPAQUE);
    win::SetBkColor(dc, MKP_rec_get<uint32_t>(rec, kBackground));
    win::HPEN pen = makePen(ann, rec);
    const win::HGDIOBJ previous = win::SelectObject(dc, pen);
    const uint32_t n = count(rec);
    for (uint32_t i = 0; i < n; ++i) {
        const win::POINT p = MKP_view_to_device(ann, point(rec, i));
        if (i == 0)
            win::MoveToEx(dc, p.x, p.y, nullptr);
        else
            win::LineTo(dc, p.x, p.y);
    }
    // The old pen goes back first, since a pen still selected in a DC cannot be deleted.
    win::SelectObject(dc, previous);
    win::DeleteObject(pen);
    win::SetBkMode(dc, backMode);
    win::SetROP2(dc, rop);
}

// The mode bits choose the way: transparent draws only the closed outline, opaque or tinted fills
// through GDI's Polygon, and a mode with none of these bits draws nothing. Transparent wins when
// several are set.
void polygonPaint(Annotation* ann, uint8_t* rec, win::HDC dc) {
    const uint16_t mode = MKP_rec_get<uint16_t>(rec, kMode);
    const uint32_t n = count(rec);
    const int rop = win::SetROP2(dc, win::R2_COPYPEN);
    // Only read here, because just the filled branch changes it; the restore at the end serves
    // both.
    const int backMode = win::GetBkMode(dc);
    const win::COLORREF background = MKP_rec_get<uint32_t>(rec, kBackground);
    win::SetBkColor(dc, background);
    win::HPEN pen = makePen(ann, rec);
    const win::HGDIOBJ previousPen = win::SelectObject(dc, pen);
    if ((mode & MKP_PAINT_TRANSPARENT) != 0) {
        // Runs one step past the last point and wraps to close the figure: three points visit 0,
        // 1, 2, 0. The test on n keeps i % n from dividing by zero.
        for (uint32_t i = 0; i <= n && n > 0; ++i) {
            const win::POINT p = MKP_view_to_device(ann, point(rec, i % n));
            if (i == 0)
                win::MoveToEx(dc, p.x, p.y, nullptr);
            else
                win::LineTo(dc, p.x, p.y);
        }
    } else if ((mode & (MKP_PAINT_OPAQUE | MKP_PAINT_TINTED)) != 0 && n > 0) {
        // GDI wants all vertices in one device-coordinate array. If the allocation fails, the
        // figure is not drawn in this pass.
        auto* p = static_cast<win::POINT*>(std::malloc(sizeof(win::POINT) * n));
        if (p != nullptr) {
            for (uint32_t i = 0; i < n; ++i) p[i] = MKP_view_to_device(ann, point(rec, i));
            const win::RECT b = pointBox(rec);
            // The top left of the points' box in device coordinates, handed to the fill as its
            // reference point.
            const win::POINT corner = MKP_view_to_device(ann, {b.left, b.top});
            win::HDC screen = win::GetDC(win::HWND());
            win::SetBkMode(dc, win::OPAQUE);
            // The background is matched to a colour the screen can show, unlike in the transparent
            // branch.
            win::SetBkColor(dc, win::GetNearestColor(screen, background));
            FillState fill;
            MKP_fill_begin(dc, screen, mode, MKP_rec_get<uint16_t>(rec, kPattern),
                           MKP_rec_get<uint32_t>(rec, kForeground), background, corner, &fill);
            // GDI takes the count as an int, hence the cap.
            win::Polygon(dc, p, int(std::min<uint32_t>(n, INT32_MAX)));
            // Must come after the drawing and before the screen DC given to MKP_fill_begin is
            // released.
            MKP_fill_end(dc, &fill);
            win::ReleaseDC(win::HWND(), screen);
            std::free(p);
        }
    }
    win::SelectObject(dc, previousPen);
    win::DeleteObject(pen);
    win::SetBkMode(dc, backMode);
    win::SetROP2(dc, rop);
}

// Widens the points' box by half the pen on each side, rounded down: thickness 5 adds 2. resize
// and penExtent use the same rounding, so a change here must be made there too.
void bounds(Annotation*, uint8_t* rec, win::RECT* b) {
    const win::RECT r = pointBox(rec);
    const int32_t half = MKP_rec_get<uint16_t>(rec, kThickness) / 2;
    *b = {MKP_add32(r.left, -half), MKP_add32(r.top, -half), MKP_add32(r.right, half),
          MKP_add32(r.bottom, half)};
}

// Tests the bounds widened by 6, not the line itself, so a click in the empty corner of an
// L-shaped line also hits. Bounds from 10 to 50 accept 4 to 56. The 64-bit sums cannot overflow at
// the ends of the range.
int polylineHitTest(Annotation* ann, uint8_t* rec, win::POINT p) {
    win::RECT b;
    bounds(ann, rec, &b);
    return int64_t(p.x) >= int64_t(b.left) - 6 && int64_t(p.x) <= int64_t(b.right) + 6 &&
                   int64_t(p.y) >= int64_t(b.top) - 6 && int64_t(p.y) <= int64_t(b.bottom) + 6
               ? 1
               : 0;
}

// Asks the geometry helper about the vertices alone; unlike the open lines, neither the thickness
// nor a margin counts. An empty list or a failed allocation is a miss.
int polygonHitTest(Annotation*, uint8_t* rec, win::POINT p) {
    const uint32_t n = count(rec);
    if (n == 0) return 0;
    // Records are byte-packed: the vertices are read through an aligned copy.
    auto* copy = static_cast<win::POINT*>(std::malloc(sizeof(win::POINT) * n));
    if (copy == nullptr) return 0;
    // A stored point is x then y in 32 bits each, the layout of POINT, so the list can be copied
    // whole.
    std::memcpy(copy, rec + pointsAt(rec), sizeof(win::POINT) * n);
    const int hit = MKP_geom_point_in_polygon(copy, int(std::min<uint32_t>(n, INT32_MAX)), p);
    std::free(copy);
    return hit;
}

void move(Annotation*, uint8_t* rec, win::POINT offset) {
    const uint32_t n = count(rec);
    for (uint32_t i = 0; i < n; ++i) {
        const win::POINT p = point(rec, i);
        setPoint(rec, i, {MKP_add32(p.x, offset.x), MKP_add32(p.y, offset.y)});
    }
}

// Scales about the edge that stays: b the points' box, r the new bounds
// less half the thickness.
void resize(Annotation*, uint8_t* rec, const win::RECT* bounds) {
    // Taking off the half thickness that bounds added turns the new bounds into the box the points
    // should fill.
    const int64_t k = MKP_rec_get<uint16_t>(rec, kThickness) / 2;
    const win::RECT b = pointBox(rec);
    const int64_t rl = bounds->left + k, rt = bounds->top + k;
    const int64_t rr = bounds->right - k, rb = bounds->bottom - k;
    // At least 1, so a purely vertical or horizontal line does not divide by zero; its points all
    // lie on the anchor, so they stay where they are on that axis.
    const int64_t ow = std::max<int64_t>(int64_t(b.right) - b.left, 1);
    const int64_t oh = std::max<int64_t>(int64_t(b.bottom) - b.top, 1);
    const int64_t nw = rr - rl, nh = rb - rt;
    // The edge that moved less is held, left on a tie. With points from 0 to 100, thickness 4 and
    // new bounds of -2 to 202, rl is 0 and rr is 200: the left edge stays, and x 50 becomes 0 + 50
    // * 200 / 100 = 100.
    const int64_t ax = std::llabs(rr - b.right) >= std::llabs(rl - b.left) ? b.left : b.right;
    const int64_t ay = std::llabs(rt - b.top) <= std::llabs(rb - b.bottom) ? b.top : b.bottom;
    const uint32_t n = count(rec);
    for (uint32_t i = 0; i < n; ++i) {
        const win::POINT p = point(rec, i);
        setPoint(rec, i,
                 {MKP_add32(ax, MKP_scale32(p.x - ax, nw, ow)),
                  MKP_add32(ay, MKP_scale32(p.y - ay, nh, oh))});
    }
}

// Clearing the lowest bit gives twice the half used in bounds: thickness 5 yields 4, which is 2 on
// each side.
void penExtent(Annotation*, uint8_t* rec, win::SIZE* extent) {
    const int32_t side = MKP_rec_get<uint16_t>(rec, kThickness) & ~1;
    *extent = {side, side};
}

// The turn is worked into the points themselves and no angle is kept in the record, so every call
// rounds the coordinates anew. The angle argument is unused, as cos and sin carry it.
void rotate(Annotation*, uint8_t* rec, double, double cos, double sin, win::POINT pivot,
            win::POINT offset) {
    const uint32_t n = count(rec);
    for (uint32_t i = 0; i < n; ++i) {
        win::POINT p = point(rec, i);
        MKP_geom_rotate_point(&p, cos, sin, pivot, offset);
        setPoint(rec, i, p);
    }
}

// Reflects x about the vertical line at axis: with axis 100, x 130 becomes 70. Doubling in 64 bits
// avoids overflow.
void mirror(Annotation*, uint8_t* rec, int32_t axis) {
    const uint32_t n = count(rec);
    for (uint32_t i = 0; i < n; ++i) {
        const win::POINT p = point(rec, i);
        setPoint(rec, i, {MKP_add32(2 * int64_t(axis), -int64_t(p.x)), p.y});
    }
}

void flip(Annotation*, uint8_t* rec, int32_t axis) {
    const uint32_t n = count(rec);
    for (uint32_t i = 0; i < n; ++i) {
        const win::POINT p = point(rec, i);
        setPoint(rec, i, {p.x, MKP_add32(2 * int64_t(axis), -int64_t(p.y))});
    }
}

// The field of an attribute and its width (2 or 4), or 0.
size_t attributeField(const uint8_t* rec, uint16_t attribute, int* width) {
    *width = 4;
    // The attributes are looked up in two groups, first the 4-byte colours, then the 2-byte
    // fields. Zero can mean no such field because offset 0 holds the record's length, which is
    // never an attribute.
    switch (attribute) {
        case MKP_ATTRIBUTE_FOREGROUND:
            return kForeground;
        case MKP_ATTRIBUTE_BACKGROUND:
            return kBackground;
        default:
            break;
    }
    *width = 2;
    switch (attribute) {
        case MKP_ATTRIBUTE_LINE_THICKNESS:
            return kThickness;
        case MKP_ATTRIBUTE_LINE_STYLE:
            return kStyle;
        case MKP_ATTRIBUTE_PAINT_MODE:
            // The open lines must refuse mode and pattern, since those offsets fall within their
            // point count.
            return isPolygon(rec) ? kMode : 0;
        case MKP_ATTRIBUTE_PATTERN:
            return isPolygon(rec) ? kPattern : 0;
        default:
            return 0;
    }
}

// Returns 0 and leaves the record alone when the type lacks the attribute. The value is cut to the
// field's width with no range check.
int attributeSet(Annotation*, uint8_t* rec, uint16_t attribute, uintptr_t value) {
    int width = 0;
    const size_t at = attributeField(rec, attribute, &width);
    if (at == 0) return 0;
    if (width == 4)
        MKP_rec_put<uint32_t>(rec, at, uint32_t(value));
    else
        MKP_rec_put<uint16_t>(rec, at, uint16_t(value));
    return 1;
}

// When the type lacks the attribute this returns 0 and leaves *value untouched.
int attributeGet(Annotation*, uint8_t* rec, uint16_t attribute, uintptr_t* value) {
    int width = 0;
    const size_t at = attributeField(rec, attribute, &width);
    if (at == 0) return 0;
    *value = width == 4 ? MKP_rec_get<uint32_t>(rec, at) : MKP_rec_get<uint16_t>(rec, at);
    return 1;
}

void frameGet(Annotation* ann, uint8_t* rec, uint16_t* kind, win::RECT* frame) {
    *kind = 1;
    bounds(ann, rec, frame);
}

// Fills a new record from the handle's next attributes. The object code must already be set, as
// isPolygon and countAt depend on it.
MKP_error_code prepare(Annotation* ann, uint8_t* rec) {
    const MKP_next_attributes& n = *ann->next_attributes;
    MKP_rec_put<uint16_t>(rec, kThickness, n.line_thickness);
    MKP_rec_put<uint16_t>(rec, kStyle, n.line_style);
    MKP_rec_put<uint32_t>(rec, kForeground, n.foreground);
    MKP_rec_put<uint32_t>(rec, kBackground, n.background);
    if (isPolygon(rec)) {
        MKP_rec_put<uint16_t>(rec, kPattern, n.pattern);
        MKP_rec_put<uint16_t>(rec, kMode, n.paint_mode);
    }
    // An empty list keeps painting and hit testing from reading point bytes not yet filled in.
    MKP_rec_put<uint32_t>(rec, countAt(rec), 0);
    return MKP_SUCCESS;
}

// The points come with the block; MKP_point_list_from_block places them.
void fromBlock(Annotation*, uint8_t*, const uint8_t*) {}

// Writes the count at 6 and device-coordinate points from 10, the layout MKP_point_list_from_block
// reads back. The block must have room for 10 + 8 * n bytes; 3 points need 34.
void describe(Annotation* ann, const uint8_t* rec, uint8_t* block) {
    const uint32_t n = count(rec);
    MKP_rec_put<int32_t>(block, 6, int32_t(n));
    for (uint32_t i = 0; i < n; ++i) {
        const win::POINT p = MKP_view_to_device(ann, point(rec, i));
        MKP_rec_put<int32_t>(block, 10 + 8 * size_t(i), p.x);
        MKP_rec_put<int32_t>(block, 14 + 8 * size_t(i), p.y);
    }
}

// Shared by the Polyline and the Freehand, which differ only in object code and size. The entries
// are positional, so their order must match MKP_object_ops.
constexpr MKP_object_ops kOpenOps = {
    polylinePaint, polylineHitTest, bounds, move,         resize,       penExtent,
    rotate,        mirror,          flip,   attributeSet, attributeGet, nullptr,  // edit
    nullptr,                                                                      // activate
    frameGet,
};

}  // namespace

// Takes ownership of prepared and frees it even on failure, so the caller must use only the
// result, which is null when the size passes INT32_MAX or memory runs out. A Polygon of 5 points
// takes 36 + 8 * 5 = 76 bytes.
uint8_t* MKP_point_list_record(uint8_t* prepared, const win::POINT* points, uint32_t n) noexcept {
    const size_t head = pointsAt(prepared);
    const int64_t size = int64_t(head) + 8 * int64_t(n);
    uint8_t* rec = size <= INT32_MAX ? static_cast<uint8_t*>(MKP_mem_alloc(size_t(size))) : nullptr;
    if (rec != nullptr) {
        // Copies the header up to the count. This comes first because it brings the object code,
        // by which countAt and setPoint find their offsets in the new record.
        std::memcpy(rec, prepared, countAt(prepared));
        MKP_rec_put<uint32_t>(rec, 0, uint32_t(size));
        MKP_rec_put<uint32_t>(rec, countAt(rec), n);
        for (uint32_t i = 0; i < n; ++i) setPoint(rec, i, points[i]);
    }
    MKP_mem_free(prepared);
    return rec;
}

// Replaces the prepared record in *rec with one holding the block's points. On every failure the
// prepared record is freed and *rec is null, so the caller has nothing left to release.
MKP_error_code MKP_point_list_from_block(Annotation* ann, uint8_t** rec,
                                         const uint8_t* block) noexcept {
    const int32_t n = MKP_rec_get<int32_t>(block, 6);
    // A negative count is refused before it can become a huge unsigned one, and the 64-bit product
    // cannot overflow. Three points need a block length of at least 34.
    if (n < 0 || int64_t(MKP_rec_get<uint32_t>(block, 0)) < 10 + 8 * int64_t(n)) {
        MKP_mem_free(*rec);
        *rec = nullptr;
        return MKP_ERR_BLOCK_TOO_SMALL;
    }
    // The extra byte keeps the request above zero for an empty list, as malloc(0) may return null
    // and look like a failure.
    auto* points = static_cast<win::POINT*>(std::malloc(sizeof(win::POINT) * size_t(n) + 1));
    if (points == nullptr) {
        MKP_mem_free(*rec);
        *rec = nullptr;
        return MKP_ERR_OUT_OF_MEMORY;
    }
    for (int32_t i = 0; i < n; ++i) {
        points[i] = MKP_view_to_logical(ann, {MKP_rec_get<int32_t>(block, 10 + 8 * size_t(i)),
                                              MKP_rec_get<int32_t>(block, 14 + 8 * size_t(i))});
    }
    *rec = MKP_point_list_record(*rec, points, uint32_t(n));
    std::free(points);
    return *rec != nullptr ? MKP_SUCCESS : MKP_ERR_OUT_OF_MEMORY;
}

// create is null and fromBlock does nothing because points need a record of another size: they
// come from MKP_point_list_create or MKP_point_list_from_block and are placed by
// MKP_point_list_record.
const MKP_object_type kPolygonType = {
    MKP_OBJECT_POLYGON,
    60,
    {
        polygonPaint,
        polygonHitTest,
        bounds,
        move,
        resize,
        penExtent,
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
    nullptr,  // create
    fromBlock,
    describe,
};

const MKP_object_type kPolylineType = {
    MKP_OBJECT_POLYLINE, 48, kOpenOps, prepare, nullptr, fromBlock, describe,
};

const MKP_object_type kFreehandType = {
    MKP_OBJECT_FREEHAND, 40, kOpenOps, prepare, nullptr, fromBlock, describe,
};

}  // namespace mkp
