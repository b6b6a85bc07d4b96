// The box record of Rectangle and Ellipse: geometry, rotation and
// attributes.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/geometry.h"
#include "engine/handle.h"
#include "engine/next.h"
#include "engine/record.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

namespace {

// Pi taken as 3.14159, over 18000.
constexpr double kRadiansPerHundredth = 0.00017453277777777779;

// Smallest upright rectangle around a set of points, with left <= right and top <= bottom.
struct Extent {
    int32_t left, top, right, bottom;
};

// Starts from the first point, so n must be at least 1. The order of the points does not matter.
Extent extentOf(const win::POINT* p, int n) {
    Extent e{p[0].x, p[0].y, p[0].x, p[0].y};
    for (int i = 1; i < n; ++i) {
        e.left = std::min(e.left, p[i].x);
        e.right = std::max(e.right, p[i].x);
        e.top = std::min(e.top, p[i].y);
        e.bottom = std::max(e.bottom, p[i].y);
    }
    return e;
}

// a + (b - a) / 2 with the half rounded down.
int32_t middle(int32_t a, int32_t b) {
    // Working in 64 bits keeps the difference of far apart values from overflowing. The shift
    // rounds down for negative differences too, so the order of the ends is irrelevant: 0 and 5
    // give 2, and 5 and 0 give 5 - 3 = 2.
    return int32_t(int64_t(a) + ((int64_t(b) - a) >> 1));
}

// The corners come row by row, not around the outline as in MKP_box_rotated_corners. That suits
// extentOf, but joining them in this order would cross the box.
void corners(const BoxCorners& c, win::POINT out[4]) {
    out[0] = {c.x1, c.y1};
    out[1] = {c.x2, c.y1};
    out[2] = {c.x1, c.y2};
    out[3] = {c.x2, c.y2};
}

// Adds with saturation: a result beyond the 32-bit range sticks at its limit instead of wrapping
// to the other side of the page.
int32_t sum(int64_t a, int64_t b) {
    int64_t s = a + b;
    return s > INT32_MAX ? INT32_MAX : s < INT32_MIN ? INT32_MIN : int32_t(s);
}

}  // namespace

// Gives the corners as stored, before rotation. They need not be ordered: x1 may exceed x2 when
// the box was set from a block.
BoxCorners MKP_box_corners(const uint8_t* rec) noexcept {
    return {MKP_rec_get<int32_t>(rec, box::kX1), MKP_rec_get<int32_t>(rec, box::kY1),
            MKP_rec_get<int32_t>(rec, box::kX2), MKP_rec_get<int32_t>(rec, box::kY2)};
}

// Stores the corners without ordering them; a caller that needs x1 <= x2 must swap first.
void MKP_box_corners_set(uint8_t* rec, const BoxCorners& c) noexcept {
    MKP_rec_put<int32_t>(rec, box::kX1, c.x1);
    MKP_rec_put<int32_t>(rec, box::kY1, c.y1);
    MKP_rec_put<int32_t>(rec, box::kX2, c.x2);
    MKP_rec_put<int32_t>(rec, box::kY2, c.y2);
}

// Turns the stored corners about the box's centre by the record's angle, held in hundredths of a
// degree: 9000 becomes about 1.5708 radians. The points follow the outline, so they can be joined
// in turn. The record is not changed.
void MKP_box_rotated_corners(const uint8_t* rec, win::POINT out[4]) noexcept {
    const BoxCorners c = MKP_box_corners(rec);
    const double radians = MKP_rec_get<uint16_t>(rec, box::kAngle) * kRadiansPerHundredth;
    const double cos = std::cos(radians), sin = std::sin(radians);
    const win::POINT centre{middle(c.x1, c.x2), middle(c.y1, c.y2)};
    out[0] = {c.x1, c.y1};
    out[1] = {c.x2, c.y1};
    out[2] = {c.x2, c.y2};
    out[3] = {c.x1, c.y2};
    for (int i = 0; i < 4; ++i) MKP_geom_rotate_point(&out[i], cos, sin, centre, {0, 0});
}

// The upright rectangle around the turned corners, with its edges in order even if the stored
// corners are not.
win::RECT MKP_box_rotated_bounds(const uint8_t* rec) noexcept {
    win::POINT p[4];
    MKP_box_rotated_corners(rec, p);
    const Extent e = extentOf(p, 4);
    return {e.left, e.top, e.right, e.bottom};
}

// Copies the annotation's next attributes into the record, so later changes to them do not affect
// this box. The corners are not touched here; they have to come from elsewhere, such as
// MKP_box_from_block.
MKP_error_code MKP_box_prepare(Annotation* ann, uint8_t* rec) noexcept {
    const MKP_next_attributes& n = *ann->next_attributes;
    MKP_rec_put<uint16_t>(rec, box::kThickness, n.line_thickness);
    MKP_rec_put<uint16_t>(rec, box::kStyle, n.line_style);
    MKP_rec_put<uint16_t>(rec, box::kMode, n.paint_mode);
    MKP_rec_put<uint32_t>(rec, box::kForeground, n.foreground);
    MKP_rec_put<uint32_t>(rec, box::kBackground, n.background);
    MKP_rec_put<uint16_t>(rec, box::kPattern, n.pattern);
    MKP_rec_put<uint16_t>(rec, box::kAngle, 0);
    return MKP_SUCCESS;
}

// The block holds two device points as 32-bit values at offsets 6, 10, 14 and 18. They are stored
// as logical corners in the order given, and the box starts unrotated.
void MKP_box_from_block(Annotation* ann, uint8_t* rec, const uint8_t* block) noexcept {
    const win::POINT a =
        MKP_view_to_logical(ann, {MKP_rec_get<int32_t>(block, 6), MKP_rec_get<int32_t>(block, 10)});
    const win::POINT b = MKP_view_to_logical(
        ann, {MKP_rec_get<int32_t>(block, 14), MKP_rec_get<int32_t>(block, 18)});
    MKP_box_corners_set(rec, {a.x, a.y, b.x, b.y});
    MKP_rec_put<uint16_t>(rec, box::kAngle, 0);
}

// The reverse of MKP_box_from_block: writes bytes 6 to 21 of the block and nothing else. The
// corners are those before rotation, and the angle is not passed on.
void MKP_box_describe(Annotation* ann, const uint8_t* rec, uint8_t* block) noexcept {
    const BoxCorners c = MKP_box_corners(rec);
    const win::POINT a = MKP_view_to_device(ann, {c.x1, c.y1});
    const win::POINT b = MKP_view_to_device(ann, {c.x2, c.y2});
    MKP_rec_put<int32_t>(block, 6, a.x);
    MKP_rec_put<int32_t>(block, 10, a.y);
    MKP_rec_put<int32_t>(block, 14, b.x);
    MKP_rec_put<int32_t>(block, 18, b.y);
}

// An unrotated box takes the short way, without trigonometry or its rounding. Both ways deliver
// ordered edges, whatever the order of the stored corners.
void MKP_box_bounds_get(Annotation*, uint8_t* rec, win::RECT* bounds) noexcept {
    if (MKP_rec_get<uint16_t>(rec, box::kAngle) != 0) {
        *bounds = MKP_box_rotated_bounds(rec);
        return;
    }
    const BoxCorners c = MKP_box_corners(rec);
    *bounds = {std::min(c.x1, c.x2), std::min(c.y1, c.y2), std::max(c.x1, c.x2),
               std::max(c.y1, c.y2)};
}

// Shifts both corners alike and leaves the angle alone, since the box turns about its own centre.
// Coordinates stop at the 32-bit limits.
void MKP_box_move(Annotation*, uint8_t* rec, win::POINT offset) noexcept {
    const BoxCorners c = MKP_box_corners(rec);
    MKP_box_corners_set(
        rec, {sum(c.x1, offset.x), sum(c.y1, offset.y), sum(c.x2, offset.x), sum(c.y2, offset.y)});
}

// Passes on how far each edge of the bounds moved instead of storing the new bounds, because those
// of a rotated box are not its corners. If the right edge goes from 50 to 70, x2 grows by 20.
void MKP_box_resize(Annotation* ann, uint8_t* rec, const win::RECT* bounds) noexcept {
    win::RECT old;
    // The old bounds are computed from the record, so they must be taken before the corners are
    // rewritten.
    MKP_box_bounds_get(ann, rec, &old);
    const BoxCorners c = MKP_box_corners(rec);
    MKP_box_corners_set(rec, {sum(c.x1, int64_t(bounds->left) - old.left),
                              sum(c.y1, int64_t(bounds->top) - old.top),
                              sum(c.x2, int64_t(bounds->right) - old.right),
                              sum(c.y2, int64_t(bounds->bottom) - old.bottom)});
}

// Clears the lowest bit to get an even extent: a thickness of 5 gives 4, and 1 gives 0.
void MKP_box_pen_extent_get(Annotation*, uint8_t* rec, win::SIZE* extent) noexcept {
    const int32_t side = MKP_rec_get<uint16_t>(rec, box::kThickness) & ~1;
    *extent = {side, side};
}

// Splits a turn about any pivot into two parts: the angle field takes up the turning, and the
// stored corners take up only the shift of the centre.
void MKP_box_rotate(Annotation*, uint8_t* rec, double degrees, double cos, double sin,
                    win::POINT pivot, win::POINT offset) noexcept {
    int64_t angle = int64_t(MKP_rec_get<uint16_t>(rec, box::kAngle)) + MKP_trunc(degrees * 100);
    // Brings the angle into 0 to 35999, which fits the 16-bit field. 35000 plus 2000 becomes 1000.
    // The remainder keeps the sign of a negative sum, so 1000 minus 4500 gives -3500 and then
    // 32500.
    angle %= 36000;
    if (angle < 0) angle += 36000;
    MKP_rec_put<uint16_t>(rec, box::kAngle, uint16_t(angle));

    const BoxCorners c = MKP_box_corners(rec);
    win::POINT p[4];
    corners(c, p);
    // Only this call's turn is applied, to the unrotated corners. Their extent serves to find the
    // new centre; its size is not used.
    for (win::POINT& q : p) MKP_geom_rotate_point(&q, cos, sin, pivot, offset);
    const Extent e = extentOf(p, 4);
    // The box keeps its size, centred on the rotated corners.
    const int64_t w = int64_t(c.x2) - c.x1, h = int64_t(c.y2) - c.y1;
    // A box from (0, 0) to (40, 20) turned by 90 degrees about its centre (20, 10) has an extent
    // of 10 to 30 across and -10 to 30 down. Its middle is again (20, 10), so x1 = 20 - 20 = 0 and
    // y1 = 10 - 10 = 0. Adding w and h to the new corner keeps the size exact over repeated turns,
    // short of saturation.
    const int32_t x1 = sum(int64_t(e.left) + (int64_t(e.right) - e.left) / 2, -(w / 2));
    const int32_t y1 = sum(int64_t(e.top) + (int64_t(e.bottom) - e.top) / 2, -(h / 2));
    MKP_box_corners_set(rec, {x1, y1, sum(x1, w), sum(y1, h)});
}

// Reflects x about the axis: with the axis at 100, 20 and 50 become 180 and 150. Reflection
// reverses their order, so they are swapped to 150 and 180. Doubling the axis in 64 bits cannot
// overflow.
void MKP_box_mirror(Annotation*, uint8_t* rec, int32_t axis) noexcept {
    BoxCorners c = MKP_box_corners(rec);
    c.x1 = sum(2 * int64_t(axis), -int64_t(c.x1));
    c.x2 = sum(2 * int64_t(axis), -int64_t(c.x2));
    if (c.x1 > c.x2) std::swap(c.x1, c.x2);
    MKP_box_corners_set(rec, c);
}

// Does for y what MKP_box_mirror does for x. The x values are not reflected but are put in order
// as well, so the record leaves here with both pairs ordered.
void MKP_box_flip(Annotation*, uint8_t* rec, int32_t axis) noexcept {
    BoxCorners c = MKP_box_corners(rec);
    c.y1 = sum(2 * int64_t(axis), -int64_t(c.y1));
    c.y2 = sum(2 * int64_t(axis), -int64_t(c.y2));
    if (c.x1 > c.x2) std::swap(c.x1, c.x2);
    if (c.y1 > c.y2) std::swap(c.y1, c.y2);
    MKP_box_corners_set(rec, c);
}

// Returns 1 when the attribute is one the box stores. For others it returns 0 and leaves the
// record unchanged. The value is cut to the field's width, 32 bits for the colours and 16 for the
// rest, without a range check.
int MKP_box_attribute_set(Annotation*, uint8_t* rec, uint16_t attribute, uintptr_t value) noexcept {
    switch (attribute) {
        case MKP_ATTRIBUTE_FOREGROUND:
            MKP_rec_put<uint32_t>(rec, box::kForeground, uint32_t(value));
            return 1;
        case MKP_ATTRIBUTE_BACKGROUND:
            MKP_rec_put<uint32_t>(rec, box::kBackground, uint32_t(value));
            return 1;
        case MKP_ATTRIBUTE_LINE_THICKNESS:
            MKP_rec_put<uint16_t>(rec, box::kThickness, uint16_t(value));
            return 1;
        case MKP_ATTRIBUTE_LINE_STYLE:
            MKP_rec_put<uint16_t>(rec, box::kStyle, uint16_t(value));
            return 1;
        case MKP_ATTRIBUTE_PAINT_MODE:
            MKP_rec_put<uint16_t>(rec, box::kMode, uint16_t(value));
            return 1;
        case MKP_ATTRIBUTE_PATTERN:
            MKP_rec_put<uint16_t>(rec, box::kPattern, uint16_t(value));
            return 1;
        default:
            return 0;
    }
}

// Answers for the same six attributes that MKP_box_attribute_set accepts. On a return of 0 the
// caller's value has not been written.
int MKP_box_attribute_get(Annotation*, uint8_t* rec, uint16_t attribute,
                          uintptr_t* value) noexcept {
    switch (attribute) {
        case MKP_ATTRIBUTE_FOREGROUND:
            *value = MKP_rec_get<uint32_t>(rec, box::kForeground);
            return 1;
        case MKP_ATTRIBUTE_BACKGROUND:
            *value = MKP_rec_get<uint32_t>(rec, box::kBackground);
            return 1;
        case MKP_ATTRIBUTE_LINE_THICKNESS:
            *value = MKP_rec_get<uint16_t>(rec, box::kThickness);
            return 1;
        case MKP_ATTRIBUTE_LINE_STYLE:
            *value = MKP_rec_get<uint16_t>(rec, box::kStyle);
            return 1;
        case MKP_ATTRIBUTE_PAINT_MODE:
            *value = MKP_rec_get<uint16_t>(rec, box::kMode);
            return 1;
        case MKP_ATTRIBUTE_PATTERN:
            *value = MKP_rec_get<uint16_t>(rec, box::kPattern);
            return 1;
        default:
            return 0;
    }
}

// The frame is the upright bounds, so for a rotated box it encloses the turned shape and does not
// follow its sides.
void MKP_box_frame_get(Annotation* ann, uint8_t* rec, uint16_t* kind, win::RECT* frame) noexcept {
    *kind = 1;
    MKP_box_bounds_get(ann, rec, frame);
}

}  // namespace mkp
