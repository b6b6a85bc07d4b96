// The exports that act on a whole annotation, and those of the library.
#include <markup/mkp.h>
#include <win/dc.h>
#include <win/paint.h>
#include <win/region.h>

#include "api/checks.h"
#include "automation/toolbox.h"
#include "engine/memory.h"
#include "engine/next.h"
#include "engine/selection.h"
#include "engine/store.h"
#include "engine/view.h"

using namespace mkp;
using namespace mkp::api;

extern "C" {

// Carries host calls to the engine for one annotation at a time. Apart from the version, speed and
// create calls, each export resolves its handle with checkHandle before using the annotation, then
// tests the other arguments, and the first refusal ends the call with its own error code. Settings
// such as the current lock, arrow head, button shape and run mode are kept as fields of the
// Annotation, while sizes, objects and bitmaps are passed on to the view, store and next-object
// functions. Painting joins these parts in a fixed order: clip, objects, selection, then reset of
// the DC.
MKP_error_code MKP_dll_version(uint32_t* major, uint32_t* minor, uint32_t* build) {
    if (!checkWrite(major, 4)) return MKP_ERR_POINTER_INVALID;
    *major = 1;
    // Each pointer is checked just before its own write, so a refusal here leaves *major already
    // set, and a refusal of build leaves both earlier numbers set.
    if (!checkWrite(minor, 4)) return MKP_ERR_POINTER_INVALID;
    *minor = 0;
    if (!checkWrite(build, 4)) return MKP_ERR_POINTER_INVALID;
    *build = 93;
    return MKP_SUCCESS;
}

MKP_error_code MKP_dll_favor_speed(int32_t flag) {
    // No annotation is involved, so the setting is not tied to a handle. The cast keeps the bits
    // as they are: -1 goes on as 0xFFFFFFFF, not as 1.
    MKP_favor_speed_set(static_cast<uint32_t>(flag));
    return MKP_SUCCESS;
}

MKP_error_code MKP_annotation_create(void) {
    // The mkp:: qualifier selects the engine's function. Without it the name would also find this
    // export, which has the same name and parameters.
    return mkp::MKP_annotation_create();
}

MKP_error_code MKP_annotation_destroy(MKP_annotation_handle annotation) {
    if (checkHandle(annotation) == nullptr) return MKP_ERR_INVALID_HANDLE;
    return mkp::MKP_annotation_destroy(annotation);
}

MKP_error_code MKP_annotation_physical_size(MKP_annotation_handle annotation, win::SIZE* size) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWrite(size, sizeof *size)) return MKP_ERR_POINTER_INVALID;
    // The extents go on without a range test here, so the code returned for a zero or negative
    // size is whatever the view function decides.
    return MKP_view_physical_size_set(ann, size->cx, size->cy);
}

MKP_error_code MKP_annotation_virtual_size(MKP_annotation_handle annotation, win::SIZE* size) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWrite(size, sizeof *size)) return MKP_ERR_POINTER_INVALID;
    return MKP_view_virtual_size_set(ann, size->cx, size->cy);
}

MKP_error_code MKP_annotation_origin_set(MKP_annotation_handle annotation, win::HWND host,
                                         win::POINT* point) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWindow(host)) return MKP_ERR_INVALID_WINDOW;
    if (!checkRead(point, sizeof *point)) return MKP_ERR_POINTER_INVALID;
    // The point is dereferenced only after checkRead has accepted it, and the origin is given
    // together with the host window it applies to.
    MKP_view_origin_set(ann, host, *point);
    return MKP_SUCCESS;
}

MKP_error_code MKP_annotation_scroll_resync(MKP_annotation_handle annotation, win::HWND host) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWindow(host)) return MKP_ERR_INVALID_WINDOW;
    MKP_view_scroll_resync(ann, host);
    return MKP_SUCCESS;
}

MKP_error_code MKP_annotation_simulated_run_mode_set(MKP_annotation_handle annotation,
                                                     win::HWND host, int32_t run) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWindow(host)) return MKP_ERR_INVALID_WINDOW;
    // Any nonzero run is folded to 2 and zero to 1, so the field never receives 0 from this call.
    // Passing -1 or 5 therefore both store 2.
    ann->run_mode = run != 0 ? 2 : 1;
    // The mode must be stored before this call, so that whatever is redrawn because of the
    // invalidation already sees the new mode.
    MKP_store_invalidate_all(ann, host);
    return MKP_SUCCESS;
}

MKP_error_code MKP_annotation_enumerate(MKP_annotation_handle annotation, MKP_enumerate_fn callback,
                                        uintptr_t user) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkCode(callback)) return MKP_ERR_FUNCTION_INVALID;
    // The user value is handed on uninterpreted, so the host may put a pointer or a number in it.
    // The store's own result becomes the result of the call.
    return MKP_store_enumerate(ann, callback, user);
}

MKP_error_code MKP_annotation_user_object_add(MKP_annotation_handle annotation,
                                              const MKP_user_object_type* type) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkRead(type, sizeof *type)) return MKP_ERR_POINTER_INVALID;
    // 4096 is left to no type: every dispatch counts it among the built-in codes.
    if (type->code <= kLastReservedCode) return MKP_ERR_OBJECT_CODE_RESERVED;
    // A null callback counts as valid, so a type may leave out operations. Only a pointer that is
    // given has to pass checkCode.
    auto given = [](auto f) { return f == nullptr || checkCode(f); };
    // All eleven callbacks are tested before the type reaches the store, so a refusal leaves
    // neither a registered type nor a button behind.
    if (!given(type->create) || !given(type->paint) || !given(type->hit_test) ||
        !given(type->bounds_get) || !given(type->move) || !given(type->resize) ||
        !given(type->rotate) || !given(type->mirror) || !given(type->flip) ||
        !given(type->attribute_set) || !given(type->attribute_get)) {
        return MKP_ERR_FUNCTION_INVALID;
    }
    const MKP_error_code added = MKP_store_user_type_add(ann, type);
    // The button follows a successful registration only. A type the store refuses must not become
    // selectable in the toolbox.
    if (added == MKP_SUCCESS) MKP_toolbox_add_button(ann, type);
    return added;
}

MKP_error_code MKP_annotation_DIB_handle_set(MKP_annotation_handle annotation, win::HGLOBAL dib) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    // This catches only a zero handle. Whether the memory holds a usable bitmap is left to
    // MKP_next_dib_handle_set, whose code is returned.
    if (!dib) return MKP_ERR_DIB_INVALID;
    return MKP_next_dib_handle_set(ann, dib);
}

MKP_error_code MKP_annotation_DIB_pointer_set(MKP_annotation_handle annotation, const void* dib) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (dib == nullptr) return MKP_ERR_DIB_INVALID;
    return MKP_next_dib_pointer_set(ann, dib);
}

MKP_error_code MKP_annotation_DDB_set(MKP_annotation_handle annotation, win::HBITMAP bitmap) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    // Unlike the two DIB setters, this one does not refuse a null bitmap itself but passes it on.
    return MKP_next_ddb_set(ann, bitmap);
}

MKP_error_code MKP_annotation_arrow_set(MKP_annotation_handle annotation, uint16_t size,
                                        uint16_t type) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (type > 3) return MKP_ERR_ARROW_TYPE_INVALID;
    // These are the same two fields that MKP_object_arrow_set_next writes, so the later of the two
    // calls wins. The type was checked first, so a refused type leaves the old size in place too.
    ann->arrow_head_size = size;
    ann->arrow_head_type = type;
    return MKP_SUCCESS;
}

MKP_error_code MKP_annotation_shape_set(MKP_annotation_handle annotation, uint16_t shape) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (shape > 1) return MKP_ERR_SHAPE_TYPE_INVALID;
    ann->button_shape = shape;
    return MKP_SUCCESS;
}

MKP_error_code MKP_annotation_automated_toolbox_behavior_set(MKP_annotation_handle annotation,
                                                             uint16_t behavior) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (behavior > 1) return MKP_ERR_INVALID_VALUE;
    ann->toolbox_behavior = behavior;
    return MKP_SUCCESS;
}

MKP_error_code MKP_annotation_automated_menu_enable(MKP_annotation_handle annotation,
                                                    win::HWND host, int32_t enable) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWindow(host)) return MKP_ERR_INVALID_WINDOW;
    // The flag is stored as given rather than reduced to 0 or 1, so code reading it has to compare
    // with zero, not with 1.
    ann->menu_enabled = static_cast<uint32_t>(enable);
    return MKP_SUCCESS;
}

MKP_error_code MKP_annotation_control_update_set(MKP_annotation_handle annotation, uint32_t flag) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    ann->control_update = flag;
    return MKP_SUCCESS;
}

MKP_error_code MKP_annotation_DPI_set(MKP_annotation_handle annotation, int32_t dpi) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    // The field is 16 bits wide: values from 0 to 65535 are stored unchanged.
    ann->dpi = static_cast<uint16_t>(dpi);
    return MKP_SUCCESS;
}

MKP_error_code MKP_annotation_lock_set(MKP_annotation_handle annotation, uint16_t lock) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    // Any 16-bit value is accepted as a lock, and MKP_annotation_lock_get returns this same field.
    ann->current_lock = lock;
    return MKP_SUCCESS;
}

MKP_error_code MKP_annotation_lock_get(MKP_annotation_handle annotation, uint16_t* lock) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWrite(lock, sizeof *lock)) return MKP_ERR_POINTER_INVALID;
    *lock = ann->current_lock;
    return MKP_SUCCESS;
}

MKP_error_code MKP_annotation_lock_hide(MKP_annotation_handle annotation, uint16_t lock) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    // The lock acted on is the argument, not current_lock, so a host can hide one lock while
    // another is current.
    return MKP_store_lock_hide(ann, lock);
}

MKP_error_code MKP_annotation_lock_show(MKP_annotation_handle annotation, uint16_t lock) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    return MKP_store_lock_show(ann, lock);
}

MKP_error_code MKP_annotation_lock_hidden(MKP_annotation_handle annotation, uint16_t lock,
                                          uint32_t* hidden) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWrite(hidden, sizeof *hidden)) return MKP_ERR_POINTER_INVALID;
    *hidden = static_cast<uint32_t>(MKP_store_lock_hidden(ann, lock));
    return MKP_SUCCESS;
}

MKP_error_code MKP_annotation_paint(MKP_annotation_handle annotation, win::HWND host,
                                    void* paintStruct) {
    auto* paint = static_cast<win::PAINTSTRUCT*>(paintStruct);
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWindow(host)) return MKP_ERR_INVALID_WINDOW;
    MKP_host_dc h(ann, host);
    // Without a DC there is nothing to draw on, and this is reported as success, not as an error.
    if (!h.dc) return MKP_SUCCESS;
    // The clip is optional. When the paint structure cannot be read, painting goes on without
    // narrowing instead of failing.
    if (ann->clip_to_paint_rect != 0 && checkRead(paint, sizeof *paint)) {
        // The paint rectangle is in client units; the DC's are device units.
        const win::POINT o = MKP_view_origin_get(ann, host);
        const win::RECT& r = paint->rcPaint;
        // Adding the origin to both corners moves the rectangle without resizing it. With an
        // origin of (100, 50), the rectangle (10, 20, 200, 120) becomes (110, 70, 300, 170).
        win::IntersectClipRect(h.dc, MKP_add32(r.left, o.x), MKP_add32(r.top, o.y),
                               MKP_add32(r.right, o.x), MKP_add32(r.bottom, o.y));
    }
    // Objects come first and the selection second, otherwise objects would be drawn over the
    // selection.
    MKP_store_paint_all(ann, h.dc);
    MKP_sel_draw_all(ann, h.dc);
    // A null region removes the clip, including the one set above, and the next call puts the
    // window origin back to (0, 0), so neither state stays on the DC for later drawing.
    win::SelectClipRgn(h.dc, win::HRGN());
    win::SetWindowOrgEx(h.dc, 0, 0, nullptr);
    return MKP_SUCCESS;
}

}  // extern "C"
