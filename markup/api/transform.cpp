// The exports that move, resize, rotate, mirror and flip objects, the
// selection or the whole annotation.
#include "engine/transform.h"

#include <markup/mkp.h>

#include "api/checks.h"
#include "engine/record.h"
#include "engine/store.h"
#include "engine/view.h"

using namespace mkp;
using namespace mkp::api;

namespace {

// The axis of the whole annotation's mirror and flip.
constexpr int32_t kMiddleAxis = 16383;

// H, W, I; then the operation on the object.
template <class Run>
MKP_error_code onObject(MKP_annotation_handle annotation, win::HWND host, uint32_t id, Run run) {
    // Adds the id test to onWindow, so the errors come in the order handle, window, id. The
    // operation is entered only for an object that exists.
    return onWindow(annotation, host, [&](Annotation* ann) {
        if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
        return run(ann);
    });
}

}  // namespace

extern "C" {

MKP_error_code MKP_annotation_flip(MKP_annotation_handle annotation, win::HWND host) {
    // Flip and mirror of the whole annotation pass the same axis value, so a change to kMiddleAxis
    // moves both.
    return onWindow(annotation, host,
                    [&](Annotation* ann) { return MKP_xf_flip_all(ann, host, kMiddleAxis); });
}

MKP_error_code MKP_annotation_mirror(MKP_annotation_handle annotation, win::HWND host) {
    return onWindow(annotation, host,
                    [&](Annotation* ann) { return MKP_xf_mirror_all(ann, host, kMiddleAxis); });
}

MKP_error_code MKP_annotation_rotate(MKP_annotation_handle annotation, win::HWND host,
                                     double degrees) {
    return onWindow(annotation, host, [&](Annotation* ann) {
        return MKP_xf_rotate_all(ann, host, degrees, {0, 0}, {-16384, -16384});
    });
}

MKP_error_code MKP_object_flip(MKP_annotation_handle annotation, win::HWND host, uint32_t id) {
    // The exports for one object go through onObject, while those for the selection have no id to
    // test and use onWindow directly.
    return onObject(annotation, host, id,
                    [&](Annotation* ann) { return MKP_xf_flip_one(ann, host, id); });
}

MKP_error_code MKP_object_flip_selected(MKP_annotation_handle annotation, win::HWND host) {
    return onWindow(annotation, host,
                    [&](Annotation* ann) { return MKP_xf_flip_selected(ann, host); });
}

MKP_error_code MKP_object_mirror(MKP_annotation_handle annotation, win::HWND host, uint32_t id) {
    return onObject(annotation, host, id,
                    [&](Annotation* ann) { return MKP_xf_mirror_one(ann, host, id); });
}

MKP_error_code MKP_object_mirror_selected(MKP_annotation_handle annotation, win::HWND host) {
    return onWindow(annotation, host,
                    [&](Annotation* ann) { return MKP_xf_mirror_selected(ann, host); });
}

MKP_error_code MKP_object_move(MKP_annotation_handle annotation, win::HWND host, uint32_t id,
                               win::POINT* offset) {
    return onWindow(annotation, host, [&](Annotation* ann) {
        // The pointer is tested before the id here, an order onObject would not give: with both
        // bad, the caller gets MKP_ERR_POINTER_INVALID.
        if (!checkRead(offset, sizeof *offset)) return MKP_ERR_POINTER_INVALID;
        if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
        // The offset is a distance and not a place in the window, so it is converted without the
        // host, unlike the points that go through windowPoint.
        return MKP_xf_move_one(ann, host, id, MKP_view_to_logical(ann, *offset));
    });
}

MKP_error_code MKP_object_move_selected(MKP_annotation_handle annotation, win::HWND host,
                                        win::POINT* point) {
    return onWindow(annotation, host, [&](Annotation* ann) {
        if (!checkRead(point, sizeof *point)) return MKP_ERR_POINTER_INVALID;
        // MKP_xf_move_track needs somewhere to report the offset. The caller is not given it, so a
        // local takes it and is dropped.
        win::POINT offset{};
        return MKP_xf_move_track(ann, host, windowPoint(ann, host, *point), &offset);
    });
}

MKP_error_code MKP_object_resize(MKP_annotation_handle annotation, win::HWND host, uint32_t id,
                                 win::SIZE* size) {
    return onWindow(annotation, host, [&](Annotation* ann) {
        if (!checkRead(size, sizeof *size)) return MKP_ERR_POINTER_INVALID;
        if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
        // The conversion works on points, so width and height travel as x and y and are put back
        // into a size afterwards. Like an offset, a size is converted without the host.
        const win::POINT logical = MKP_view_to_logical(ann, {size->cx, size->cy});
        return MKP_xf_resize_one(ann, host, id, {logical.x, logical.y});
    });
}

MKP_error_code MKP_object_resize_point(MKP_annotation_handle annotation, win::HWND host,
                                       win::POINT* point) {
    return onWindow(annotation, host, [&](Annotation* ann) {
        if (!checkRead(point, sizeof *point)) return MKP_ERR_POINTER_INVALID;
        // The point is passed on as the caller gave it, whereas MKP_object_move_selected converts
        // its point to logical units first.
        return MKP_xf_resize_track(ann, host, *point);
    });
}

MKP_error_code MKP_object_rotate(MKP_annotation_handle annotation, win::HWND host, uint32_t id,
                                 double degrees) {
    return onObject(annotation, host, id,
                    [&](Annotation* ann) { return MKP_xf_rotate_one(ann, host, id, degrees); });
}

MKP_error_code MKP_object_rotate_selected(MKP_annotation_handle annotation, win::HWND host,
                                          double degrees) {
    return onWindow(annotation, host,
                    [&](Annotation* ann) { return MKP_xf_rotate_selected(ann, host, degrees); });
}

namespace {

// The object's bounds with its line thickness counted as 0.
MKP_error_code thinBounds(Annotation* ann, uint32_t id, win::RECT* bounds) {
    // Works on the record itself: the thickness field is set to 0, the bounds are taken as usual,
    // and the old value is put back. Position and size then describe the figure without the width
    // of its line.
    uint8_t* rec = MKP_store_record(ann, id);
    // 0 stands for a type without a thickness field handled here. It cannot be mistaken for a real
    // offset, as the ones used are 30 and 14.
    size_t at = 0;
    // The null test keeps MKP_store_code_get from being asked about a record that was not found.
    switch (rec != nullptr ? MKP_store_code_get(ann, id) : 0) {
        case MKP_OBJECT_LINE:
        case MKP_OBJECT_ARROW:
        case MKP_OBJECT_RECTANGLE:
        case MKP_OBJECT_ELLIPSE:
            at = 30;
            break;
        case MKP_OBJECT_POLYGON:
        case MKP_OBJECT_POLYLINE:
        case MKP_OBJECT_FREEHAND:
            at = 14;
            break;
        default:
            break;
    }
    // The other types get their plain bounds, and the record is not touched.
    if (at == 0) return MKP_store_bounds_get(ann, id, bounds);
    const uint16_t thickness = MKP_rec_get<uint16_t>(rec, at);
    // From here until the value is put back, anyone reading the record sees a thickness of 0. A
    // thickness of 5 is kept in the local, replaced by 0 for the one bounds call and then written
    // back, also when that call fails. No return may be added in between.
    MKP_rec_put<uint16_t>(rec, at, 0);
    const MKP_error_code result = MKP_store_bounds_get(ann, id, bounds);
    MKP_rec_put<uint16_t>(rec, at, thickness);
    return result;
}

}  // namespace

MKP_error_code MKP_object_position_get(MKP_annotation_handle annotation, win::HWND host,
                                       uint32_t id, win::POINT* position) {
    return onWindow(annotation, host, [&](Annotation* ann) {
        if (!checkWrite(position, sizeof *position)) return MKP_ERR_POINTER_INVALID;
        if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
        win::RECT b{};
        const MKP_error_code result = thinBounds(ann, id, &b);
        // The position is the top left corner of the thin bounds in device units, written only on
        // success. The host serves for the window check alone and plays no part in the conversion.
        if (result == MKP_SUCCESS) *position = MKP_view_to_device(ann, {b.left, b.top});
        return result;
    });
}

MKP_error_code MKP_object_size_get(MKP_annotation_handle annotation, win::HWND host, uint32_t id,
                                   win::SIZE* size) {
    return onWindow(annotation, host, [&](Annotation* ann) {
        if (!checkWrite(size, sizeof *size)) return MKP_ERR_POINTER_INVALID;
        if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
        win::RECT b{};
        const MKP_error_code result = thinBounds(ann, id, &b);
        if (result == MKP_SUCCESS) {
            // Width and height are taken as differences in logical units and converted together as
            // one point. Bounds from 100 to 300 across and 50 to 150 down give {200, 100} before
            // the conversion.
            const win::POINT d = MKP_view_to_device(ann, {b.right - b.left, b.bottom - b.top});
            *size = {d.x, d.y};
        }
        // On failure the caller's size is left as it was, and the error from the bounds call is
        // returned.
        return result;
    });
}

}  // extern "C"
