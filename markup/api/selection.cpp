// The selection exports: click, rectangle and rubber-band selection,
// deselection, the drawing order of the selection, counts and the cursor
// kind under a point.
#include "engine/selection.h"

#include <markup/mkp.h>

#include "api/checks.h"
#include "engine/store.h"
#include "engine/view.h"

using namespace mkp;
using namespace mkp::api;

namespace {

// H, W, R 8 on the point; then the operation on the point in logical units.
template <class Run>
MKP_error_code atWindowPoint(MKP_annotation_handle annotation, win::HWND host,
                             const win::POINT* point, Run run) {
    // The point is read only after onWindow has accepted the handle and the window, so their
    // errors take precedence over a bad pointer. The operation gets its own converted copy and
    // need not touch the caller's point.
    return onWindow(annotation, host, [&](Annotation* ann) {
        if (!checkRead(point, sizeof *point)) return MKP_ERR_POINTER_INVALID;
        return run(ann, windowPoint(ann, host, *point));
    });
}

}  // namespace

extern "C" {

MKP_error_code MKP_object_select_single(MKP_annotation_handle annotation, win::HWND host,
                                        win::POINT* point) {
    return atWindowPoint(annotation, host, point, [&](Annotation* ann, win::POINT logical) {
        // This export and the next differ only in the operation they start at the converted point:
        // a click here, a rubber band there.
        return MKP_sel_click(ann, host, logical);
    });
}

MKP_error_code MKP_object_select_multiple(MKP_annotation_handle annotation, win::HWND host,
                                          win::POINT* point) {
    return atWindowPoint(annotation, host, point, [&](Annotation* ann, win::POINT logical) {
        return MKP_sel_rubber_band(ann, host, logical);
    });
}

MKP_error_code MKP_object_select_rect(MKP_annotation_handle annotation, win::HWND host,
                                      win::RECT* rect) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWindow(host)) return MKP_ERR_INVALID_WINDOW;
    if (!checkRead(rect, sizeof *rect)) return MKP_ERR_POINTER_INVALID;
    // The rectangle is in client units, so the window's origin is added to both corners before
    // they are converted to logical units.
    const win::POINT o = MKP_view_origin_get(ann, host);
    // The left and top edges are moved out by one unit. With an origin of 100, a left edge of 10
    // becomes 109 and a right edge of 40 becomes 140. The first sum is made in 64 bits so that it
    // cannot overflow before MKP_add32 gets it.
    const win::POINT a = MKP_view_to_logical(
        ann, {MKP_add32(int64_t(rect->left) + o.x, -1), MKP_add32(int64_t(rect->top) + o.y, -1)});
    const win::POINT b =
        MKP_view_to_logical(ann, {MKP_add32(rect->right, o.x), MKP_add32(rect->bottom, o.y)});
    // The corners are passed on in the order given; a rectangle with left and right exchanged is
    // not put in order here.
    return MKP_sel_select_rect(ann, host, {a.x, a.y, b.x, b.y});
}

MKP_error_code MKP_object_selected(MKP_annotation_handle annotation, uint32_t id,
                                   uint32_t* selected) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
    // Tested before the selection is asked, so a refused call leaves the caller's variable as it
    // was.
    if (!checkWrite(selected, sizeof *selected)) return MKP_ERR_POINTER_INVALID;
    *selected = uint32_t(MKP_sel_contains(ann, id));
    return MKP_SUCCESS;
}

MKP_error_code MKP_annotation_select_count_get(MKP_annotation_handle annotation, uint16_t* count) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWrite(count, sizeof *count)) return MKP_ERR_POINTER_INVALID;
    *count = uint16_t(MKP_sel_count(ann));
    return MKP_SUCCESS;
}

MKP_error_code MKP_annotation_deselect(MKP_annotation_handle annotation, win::HWND host) {
    return onWindow(annotation, host,
                    [&](Annotation* ann) { return MKP_sel_deselect_all(ann, host); });
}

MKP_error_code MKP_object_deselect(MKP_annotation_handle annotation, win::HWND host, uint32_t id) {
    return onWindow(annotation, host, [&](Annotation* ann) {
        // The id only has to exist in the store; whether it is selected at all is left to
        // MKP_sel_deselect.
        if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
        return MKP_sel_deselect(ann, host, id);
    });
}

// No id is taken: this export and the next act on the current selection, and both return the
// result of the selection call.
MKP_error_code MKP_object_bring_to_front(MKP_annotation_handle annotation, win::HWND host) {
    return onWindow(annotation, host,
                    [&](Annotation* ann) { return MKP_sel_bring_to_front(ann, host); });
}

MKP_error_code MKP_object_send_to_back(MKP_annotation_handle annotation, win::HWND host) {
    return onWindow(annotation, host,
                    [&](Annotation* ann) { return MKP_sel_send_to_back(ann, host); });
}

MKP_error_code MKP_annotation_cursor_get(MKP_annotation_handle annotation, win::HWND host,
                                         win::POINT* point, uint16_t* kind) {
    return onWindow(annotation, host, [&](Annotation* ann) {
        // Both pointers are tested before any work, and one error stands for either of them.
        if (!checkRead(point, sizeof *point) || !checkWrite(kind, sizeof *kind)) {
            return MKP_ERR_POINTER_INVALID;
        }
        const win::POINT o = MKP_view_origin_get(ann, host);
        // This is the kind reported when MKP_sel_cursor_kind leaves found unwritten, since the
        // result of that call is not looked at.
        uint16_t found = 9;
        // Only the window's origin is added here. Unlike the click and rubber-band exports, this
        // one does not convert the point to logical units, so windowPoint must not be put in its
        // place.
        MKP_sel_cursor_kind(ann, {MKP_add32(point->x, o.x), MKP_add32(point->y, o.y)}, &found);
        *kind = found;
        return MKP_SUCCESS;
    });
}

}  // extern "C"
