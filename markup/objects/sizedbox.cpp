// The sized box that Hot Spot, Stamp and Button keep: left, top, width,
// height at offsets 14 to 29, and the operations they share.
#include <algorithm>
#include <cstdint>

#include "engine/geometry.h"
#include "engine/record.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

// Reads, writes and transforms a box kept in an object's record as left, top, width and height.
// The other functions go through this reader and MKP_sized_set, so the byte offsets matter in
// these two alone. Bounds are derived as a rectangle for hit tests and rotation, and
// MKP_sized_resize turns a rectangle back into a box. The store and describe functions convert
// between the record's logical units and the device corners of a parameter block.
SizedBox MKP_sized_get(const uint8_t* rec) noexcept {
    return {MKP_rec_get<int32_t>(rec, sized::kLeft), MKP_rec_get<int32_t>(rec, sized::kTop),
            MKP_rec_get<int32_t>(rec, sized::kWidth), MKP_rec_get<int32_t>(rec, sized::kHeight)};
}

void MKP_sized_set(uint8_t* rec, const SizedBox& b) noexcept {
    MKP_rec_put<int32_t>(rec, sized::kLeft, b.left);
    MKP_rec_put<int32_t>(rec, sized::kTop, b.top);
    MKP_rec_put<int32_t>(rec, sized::kWidth, b.width);
    MKP_rec_put<int32_t>(rec, sized::kHeight, b.height);
}

void MKP_sized_bounds_get(Annotation*, uint8_t* rec, win::RECT* r) noexcept {
    const SizedBox b = MKP_sized_get(rec);
    *r = {b.left, b.top, MKP_add32(b.left, b.width), MKP_add32(b.top, b.height)};
}

// The box reaches 6 units further on each side, limits included: sides at 100 and 200 are hit from
// 94 to 206. The sums are 64-bit so that sides near the 32-bit limits do not wrap.
int MKP_bounds_hit_widened(const win::RECT& b, win::POINT p) noexcept {
    return int64_t(p.x) >= int64_t(b.left) - 6 && int64_t(p.x) <= int64_t(b.right) + 6 &&
                   int64_t(p.y) >= int64_t(b.top) - 6 && int64_t(p.y) <= int64_t(b.bottom) + 6
               ? 1
               : 0;
}

int MKP_sized_hit_test(Annotation* ann, uint8_t* rec, win::POINT p) noexcept {
    win::RECT b;
    MKP_sized_bounds_get(ann, rec, &b);
    return MKP_bounds_hit_widened(b, p);
}

void MKP_sized_move(Annotation*, uint8_t* rec, win::POINT offset) noexcept {
    SizedBox b = MKP_sized_get(rec);
    b.left = MKP_add32(b.left, offset.x);
    b.top = MKP_add32(b.top, offset.y);
    MKP_sized_set(rec, b);
}

// The sides are not sorted: a right side left of the left one gives a negative width. Widening
// before the minus keeps the lowest 32-bit value from overflowing.
void MKP_sized_resize(Annotation*, uint8_t* rec, const win::RECT* r) noexcept {
    MKP_sized_set(rec, {r->left, r->top, MKP_add32(r->right, -int64_t(r->left)),
                        MKP_add32(r->bottom, -int64_t(r->top))});
}

// The pen is one device pixel wide, given in logical units.
void MKP_sized_pen_extent_get(Annotation* ann, uint8_t*, win::SIZE* extent) noexcept {
    const int32_t one = MKP_view_length_to_logical(ann, 1);
    *extent = {one, one};
}

win::RECT MKP_rotated_corners_bounds(const win::RECT& r, double cos, double sin, win::POINT pivot,
                                     win::POINT offset) noexcept {
    win::POINT p[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    win::RECT out{};
    for (int i = 0; i < 4; ++i) {
        MKP_geom_rotate_point(&p[i], cos, sin, pivot, offset);
        // The first corner starts the rectangle; starting from zeros would pull the point 0, 0
        // into it.
        if (i == 0) out = {p[0].x, p[0].y, p[0].x, p[0].y};
        out.left = std::min(out.left, p[i].x);
        out.top = std::min(out.top, p[i].y);
        out.right = std::max(out.right, p[i].x);
        out.bottom = std::max(out.bottom, p[i].y);
    }
    return out;
}

// Halves are cut to whole units: around 0 to 101 the centre is 50, and a width of 21 puts the left
// side at 50 - 10 = 40.
win::POINT MKP_recentred_corner(const win::RECT& around, int32_t width, int32_t height) noexcept {
    const int64_t cx = int64_t(around.left) + (int64_t(around.right) - around.left) / 2;
    const int64_t cy = int64_t(around.top) + (int64_t(around.bottom) - around.top) / 2;
    return {MKP_add32(cx, -(int64_t(width) / 2)), MKP_add32(cy, -(int64_t(height) / 2))};
}

// The box becomes the upright rectangle around the turned corners, so it can grow: a square of 100
// turned by 45 degrees ends about 141 wide. Turning it back does not restore the old size.
void MKP_sized_rotate_bounding(Annotation* ann, uint8_t* rec, double, double cos, double sin,
                               win::POINT pivot, win::POINT offset) noexcept {
    win::RECT r;
    MKP_sized_bounds_get(ann, rec, &r);
    const win::RECT out = MKP_rotated_corners_bounds(r, cos, sin, pivot, offset);
    MKP_sized_resize(ann, rec, &out);
}

// Only the centre follows the rotation; width and height stay, so repeated turns do not make the
// box grow.
void MKP_sized_rotate_recentred(Annotation* ann, uint8_t* rec, double, double cos, double sin,
                                win::POINT pivot, win::POINT offset) noexcept {
    win::RECT r;
    MKP_sized_bounds_get(ann, rec, &r);
    SizedBox b = MKP_sized_get(rec);
    const win::POINT corner = MKP_recentred_corner(
        MKP_rotated_corners_bounds(r, cos, sin, pivot, offset), b.width, b.height);
    b.left = corner.x;
    b.top = corner.y;
    MKP_sized_set(rec, b);
}

// An odd width moves the box by one unit against an exact reflection.
void MKP_sized_mirror(Annotation*, uint8_t* rec, int32_t axis) noexcept {
    // With axis 100, left 20 and width 30 the new left is 2 * (100 - 15) - 20 = 150, the mirror
    // image of the right side at 50. Width 31 also gives 150, where the exact value is 149.
    SizedBox b = MKP_sized_get(rec);
    b.left = MKP_add32(2 * (int64_t(axis) - b.width / 2), -int64_t(b.left));
    MKP_sized_set(rec, b);
}

// The same sum as in MKP_sized_mirror, for top and height; an odd height shifts the box by one
// unit too.
void MKP_sized_flip(Annotation*, uint8_t* rec, int32_t axis) noexcept {
    SizedBox b = MKP_sized_get(rec);
    b.top = MKP_add32(2 * (int64_t(axis) - b.height / 2), -int64_t(b.top));
    MKP_sized_set(rec, b);
}

void MKP_sized_frame_get(Annotation* ann, uint8_t* rec, uint16_t* kind, win::RECT* frame) noexcept {
    *kind = 1;
    MKP_sized_bounds_get(ann, rec, frame);
}

// Takes two device corners in any order. The extent goes through the same conversion as the
// corner, which relies on that conversion scaling without adding an offset.
void MKP_sized_store(Annotation* ann, uint8_t* rec, win::POINT a, win::POINT b) noexcept {
    const win::POINT corner = MKP_view_to_logical(ann, {std::min(a.x, b.x), std::min(a.y, b.y)});
    const win::POINT extent =
        MKP_view_to_logical(ann, {MKP_add32(std::max(a.x, b.x), -int64_t(std::min(a.x, b.x))),
                                  MKP_add32(std::max(a.y, b.y), -int64_t(std::min(a.y, b.y)))});
    MKP_sized_set(rec, {corner.x, corner.y, extent.x, extent.y});
}

void MKP_sized_from_block(Annotation* ann, uint8_t* rec, const uint8_t* block) noexcept {
    MKP_sized_store(ann, rec, {MKP_rec_get<int32_t>(block, 6), MKP_rec_get<int32_t>(block, 10)},
                    {MKP_rec_get<int32_t>(block, 14), MKP_rec_get<int32_t>(block, 18)});
}

// The reverse of MKP_sized_from_block: the block gets the far corner, not the size. Corner and
// size are converted separately and then added.
void MKP_sized_describe(Annotation* ann, const uint8_t* rec, uint8_t* block) noexcept {
    const SizedBox b = MKP_sized_get(rec);
    const win::POINT a = MKP_view_to_device(ann, {b.left, b.top});
    const win::POINT e = MKP_view_to_device(ann, {b.width, b.height});
    MKP_rec_put<int32_t>(block, 6, a.x);
    MKP_rec_put<int32_t>(block, 10, a.y);
    MKP_rec_put<int32_t>(block, 14, MKP_add32(a.x, e.x));
    MKP_rec_put<int32_t>(block, 18, MKP_add32(a.y, e.y));
}

}  // namespace mkp
