// Move, resize, rotate, mirror and flip: of one object, of the selection
// and of the whole annotation, each leaving its undo records and followed
// by the repaint.
#include "engine/transform.h"

#include <win/update.h>

#include <cmath>

#include "engine/handle.h"
#include "engine/memory.h"
#include "engine/selection.h"
#include "engine/store.h"
#include "engine/undo.h"
#include "engine/view.h"

namespace mkp {

namespace {

// Every object, top to bottom, as they stand.
uint32_t* everything(Annotation* ann, int32_t* count) {
    *count = 0;
    // Two passes over the store: the first counts, the second fills an array of exactly that size,
    // so the store must not change in between. The caller frees the array with MKP_mem_free.
    MKP_list_iterator it;
    uint32_t id;
    for (int more = MKP_store_first(ann, &it, &id); more; more = MKP_store_next(ann, &it, &id)) {
        ++*count;
    }
    if (*count == 0) return nullptr;
    auto* out = static_cast<uint32_t*>(MKP_mem_alloc(sizeof(uint32_t) * size_t(*count)));
    // A failed allocation is reported like an empty store, with a null array and a zero count, so
    // that callers' loops never index the null pointer.
    if (out == nullptr) {
        *count = 0;
        return nullptr;
    }
    int32_t i = 0;
    for (int more = MKP_store_first(ann, &it, &id); more; more = MKP_store_next(ann, &it, &id)) {
        out[i++] = id;
    }
    return out;
}

// Runs before the objects change, while their records still give the places that have to be drawn
// over.
void invalidateSelected(Annotation* ann, win::HWND host) {
    MKP_list_iterator it;
    uint32_t id;
    for (int more = MKP_sel_first(ann, &it, &id); more; more = MKP_sel_next(ann, &it, &id)) {
        MKP_store_invalidate(ann, host, id);
    }
}

// The repaint of a command on the selection: the frames drawn again too.
void repaintSelection(Annotation* ann, win::HWND host) {
    // UpdateWindow sends WM_PAINT before it returns, so the flag is 0 during that painting and
    // during MKP_sel_repaint. Afterwards it is set to 1, whatever it was before.
    ann->clip_to_paint_rect = 0;
    win::UpdateWindow(host);
    MKP_sel_repaint(ann, host);
    ann->clip_to_paint_rect = 1;
}

// Takes the difference in 64 bits, so that two distant coordinates can't overflow. The shift
// rounds down, which makes the order of the ends irrelevant: 10 and 15 give 10 + 2 = 12, and 15
// and 10 give 15 - 3 = 12.
int32_t middle(int32_t from, int32_t to) {
    return int32_t(from + ((int64_t(to) - from) >> 1));
}

// The centre of the selection's bounds in logical units, the scroll origin
// added on the axes asked for.
win::POINT selectionCentre(Annotation* ann, win::HWND host, bool x, bool y) {
    win::RECT b{};
    MKP_sel_bounds(ann, host, &b);
    const win::POINT origin = MKP_view_origin_get(ann, host);
    // On an axis not asked for, the result leaves out the scroll origin, so callers use just the
    // coordinates they requested. The two axes are converted independently, so one doesn't disturb
    // the other.
    if (x) {
        b.left = MKP_add32(b.left, origin.x);
        b.right = MKP_add32(b.right, origin.x);
    }
    if (y) {
        b.top = MKP_add32(b.top, origin.y);
        b.bottom = MKP_add32(b.bottom, origin.y);
    }
    const win::POINT a = MKP_view_to_logical(ann, {b.left, b.top});
    const win::POINT c = MKP_view_to_logical(ann, {b.right, b.bottom});
    return {middle(a.x, c.x), middle(a.y, c.y)};
}

// Mirror works about an x coordinate and Flip about a y coordinate; the helpers below pick the
// axis, the store call and the undo kind from this value.
enum class Reflect { Mirror, Flip };

MKP_error_code reflect(Annotation* ann, uint32_t id, Reflect how, int32_t axis) {
    return how == Reflect::Mirror ? MKP_store_mirror(ann, id, axis) : MKP_store_flip(ann, id, axis);
}

uint32_t reflectKind(Reflect how) {
    return how == Reflect::Mirror ? MKP_UNDO_MIRRORED : MKP_UNDO_FLIPPED;
}

// Reflects the object about the middle of its own bounds, so it stays where it is: bounds from 100
// to 200 across give a mirror axis of 150.
MKP_error_code reflectOne(Annotation* ann, win::HWND host, uint32_t id, Reflect how) {
    MKP_store_invalidate(ann, host, id);
    win::RECT b{};
    MKP_store_bounds_get(ann, id, &b);
    const int32_t axis = how == Reflect::Mirror ? middle(b.left, b.right) : middle(b.top, b.bottom);
    // The record copies the object as it stands, so it has to be added before the change; added
    // later, undo would bring back the reflected state.
    MKP_undo_record_add(ann, reflectKind(how), id, 0);
    reflect(ann, id, how, axis);
    MKP_xf_repaint(ann, host);
    return MKP_SUCCESS;
}

// Reflects the selected objects about one axis through the middle of their joint bounds, so they
// change sides as a group. The axis is worked out once, before the first object changes the
// bounds.
MKP_error_code reflectSelected(Annotation* ann, win::HWND host, Reflect how) {
    invalidateSelected(ann, host);
    int32_t count = 0;
    uint32_t* ids = MKP_sel_snapshot(ann, &count);
    if (count > 0) {
        const win::POINT c =
            selectionCentre(ann, host, how == Reflect::Mirror, how == Reflect::Flip);
        const int32_t axis = how == Reflect::Mirror ? c.x : c.y;
        for (int32_t i = 0; i < count; ++i) {
            // The first record opens a group and the others chain to it, so one undo step takes
            // back the whole command.
            MKP_undo_record_add(ann, reflectKind(how), ids[i], i > 0 ? 1 : 0);
            reflect(ann, ids[i], how, axis);
        }
    }
    MKP_mem_free(ids);
    repaintSelection(ann, host);
    return MKP_SUCCESS;
}

// Unlike the selection's version, the axis comes from the caller, in the logical units that the
// store works in.
MKP_error_code reflectAll(Annotation* ann, win::HWND host, Reflect how, int32_t axis) {
    MKP_store_invalidate_all(ann, host);
    int32_t count = 0;
    uint32_t* ids = everything(ann, &count);
    for (int32_t i = 0; i < count; ++i) {
        MKP_undo_record_add(ann, reflectKind(how), ids[i], i > 0 ? 1 : 0);
        reflect(ann, ids[i], how, axis);
    }
    MKP_mem_free(ids);
    MKP_xf_repaint(ann, host);
    return MKP_SUCCESS;
}

// Hands the store the angle in degrees together with its cosine and sine, which are computed here
// from radians.
MKP_error_code rotate(Annotation* ann, uint32_t id, double degrees, win::POINT pivot,
                      win::POINT offset) {
    const double radians = degrees * kRadiansPerDegree;
    return MKP_store_rotate(ann, id, degrees, std::cos(radians), std::sin(radians), pivot, offset);
}

}  // namespace

// UpdateWindow paints only when something has been invalidated, so the commands mark the old
// places before they call this.
void MKP_xf_repaint(Annotation* ann, win::HWND host) noexcept {
    ann->clip_to_paint_rect = 0;
    win::UpdateWindow(host);
    ann->clip_to_paint_rect = 1;
}

// The order matters: the old place is invalidated and the old record copied before the move, and
// the repaint comes last.
MKP_error_code MKP_xf_move_one(Annotation* ann, win::HWND host, uint32_t id,
                               win::POINT offset) noexcept {
    MKP_store_invalidate(ann, host, id);
    MKP_undo_record_add(ann, MKP_UNDO_MOVED, id, 0);
    MKP_store_move(ann, id, offset);
    MKP_xf_repaint(ann, host);
    return MKP_SUCCESS;
}

MKP_error_code MKP_xf_resize_one(Annotation* ann, win::HWND host, uint32_t id,
                                 win::SIZE size) noexcept {
    MKP_store_invalidate(ann, host, id);
    MKP_undo_record_add(ann, MKP_UNDO_RESIZED, id, 0);
    win::RECT b{};
    MKP_store_bounds_get(ann, id, &b);
    // The top left corner stays fixed and the size is added to it: a left edge of 100 and a width
    // of 50 put the right edge at 150.
    const win::RECT to{b.left, b.top, MKP_add32(b.left, size.cx), MKP_add32(b.top, size.cy)};
    MKP_store_resize(ann, id, &to);
    MKP_xf_repaint(ann, host);
    return MKP_SUCCESS;
}

MKP_error_code MKP_xf_rotate_one(Annotation* ann, win::HWND host, uint32_t id,
                                 double degrees) noexcept {
    MKP_store_invalidate(ann, host, id);
    win::RECT b{};
    MKP_store_bounds_get(ann, id, &b);
    // The pivot is the middle of the object's own bounds, so it turns in place.
    const win::POINT c{middle(b.left, b.right), middle(b.top, b.bottom)};
    MKP_undo_record_add(ann, MKP_UNDO_ROTATED, id, 0);
    rotate(ann, id, degrees, c, {0, 0});
    MKP_xf_repaint(ann, host);
    return MKP_SUCCESS;
}

MKP_error_code MKP_xf_rotate_selected(Annotation* ann, win::HWND host, double degrees) noexcept {
    invalidateSelected(ann, host);
    int32_t count = 0;
    uint32_t* ids = MKP_sel_snapshot(ann, &count);
    if (count > 0) {
        // One pivot for the whole group, taken before the first object turns; taken inside the
        // loop it would drift as the bounds change.
        const win::POINT pivot = selectionCentre(ann, host, true, true);
        for (int32_t i = 0; i < count; ++i) {
            MKP_undo_record_add(ann, MKP_UNDO_ROTATED, ids[i], i > 0 ? 1 : 0);
            rotate(ann, ids[i], degrees, pivot, {0, 0});
        }
    }
    MKP_mem_free(ids);
    repaintSelection(ann, host);
    return MKP_SUCCESS;
}

MKP_error_code MKP_xf_rotate_all(Annotation* ann, win::HWND host, double degrees, win::POINT pivot,
                                 win::POINT offset) noexcept {
    MKP_store_invalidate_all(ann, host);
    int32_t count = 0;
    uint32_t* ids = everything(ann, &count);
    if (count > 0) {
        // The page centre at scale 1; the virtual size comes back as it was,
        // an unset one unset.
        MKP_view_mapping* v = ann->view_mapping;
        const int32_t vw = v->virtual_width, vh = v->virtual_height;
        // A negative virtual width makes the conversion below use a scale of 1. With a physical
        // size of 1700 by 2200 and a logical extent of 32767 on both axes, the point (850, 1100)
        // becomes (16402, 16398).
        v->virtual_width = v->virtual_height = -1;
        const win::POINT centre =
            MKP_view_to_logical(ann, {v->physical_width / 2, v->physical_height / 2});
        v->virtual_width = vw;
        v->virtual_height = vh;
        for (int32_t i = 0; i < count; ++i) {
            MKP_undo_record_add(ann, MKP_UNDO_ROTATED, ids[i], i > 0 ? 1 : 0);
            rotate(ann, ids[i], degrees, pivot, offset);
            // Each object gets two records, since this copy holds the state after the rotation but
            // before the move. Undo runs backwards, first to the rotated state and then to the
            // original one. Only the very first record has chained 0, so three objects make six
            // records and one step.
            MKP_undo_record_add(ann, MKP_UNDO_MOVED, ids[i], 1);
            MKP_store_move(ann, ids[i], centre);
        }
    }
    MKP_mem_free(ids);
    MKP_xf_repaint(ann, host);
    return MKP_SUCCESS;
}

MKP_error_code MKP_xf_mirror_one(Annotation* ann, win::HWND host, uint32_t id) noexcept {
    return reflectOne(ann, host, id, Reflect::Mirror);
}

MKP_error_code MKP_xf_flip_one(Annotation* ann, win::HWND host, uint32_t id) noexcept {
    return reflectOne(ann, host, id, Reflect::Flip);
}

// The axis is the middle of the joint bounds, so a single selected object is mirrored in place
// while several exchange sides.
MKP_error_code MKP_xf_mirror_selected(Annotation* ann, win::HWND host) noexcept {
    return reflectSelected(ann, host, Reflect::Mirror);
}

MKP_error_code MKP_xf_flip_selected(Annotation* ann, win::HWND host) noexcept {
    return reflectSelected(ann, host, Reflect::Flip);
}

// The axis is a logical x coordinate here, and a logical y coordinate in MKP_xf_flip_all.
MKP_error_code MKP_xf_mirror_all(Annotation* ann, win::HWND host, int32_t axis) noexcept {
    return reflectAll(ann, host, Reflect::Mirror, axis);
}

MKP_error_code MKP_xf_flip_all(Annotation* ann, win::HWND host, int32_t axis) noexcept {
    return reflectAll(ann, host, Reflect::Flip, axis);
}

}  // namespace mkp
