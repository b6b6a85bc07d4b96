// The exports of delete, copy, cut and paste.
#include "engine/clipboard.h"

#include <markup/mkp.h>

#include "api/checks.h"
#include "engine/store.h"

using namespace mkp;
using namespace mkp::api;

extern "C" {

MKP_error_code MKP_object_delete_selected(MKP_annotation_handle annotation, win::HWND host) {
    return onWindow(annotation, host,
                    [&](Annotation* ann) { return MKP_clip_delete_selected(ann, host); });
}

MKP_error_code MKP_object_delete(MKP_annotation_handle annotation, win::HWND host, uint32_t id) {
    // The id goes on without a test here, so the answer for an unknown id is whatever
    // MKP_clip_delete_one returns.
    return onWindow(annotation, host,
                    [&](Annotation* ann) { return MKP_clip_delete_one(ann, host, id); });
}

// Copying takes no host window, so the handle is the only argument to check, and onWindow with its
// window test is not used.
MKP_error_code MKP_object_copy_selected(MKP_annotation_handle annotation) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    return MKP_clip_copy_selected(ann);
}

MKP_error_code MKP_object_copy(MKP_annotation_handle annotation, uint32_t id) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    // An unknown id is answered here, before MKP_clip_copy_one is entered.
    if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
    return MKP_clip_copy_one(ann, id);
}

MKP_error_code MKP_object_cut_selected(MKP_annotation_handle annotation, win::HWND host) {
    return onWindow(annotation, host,
                    [&](Annotation* ann) { return MKP_clip_cut_selected(ann, host); });
}

MKP_error_code MKP_object_cut(MKP_annotation_handle annotation, win::HWND host, uint32_t id) {
    // The id is tested inside the operation, after onWindow has accepted the handle and the
    // window. With both a bad window and an unknown id the caller therefore gets
    // MKP_ERR_INVALID_WINDOW.
    return onWindow(annotation, host, [&](Annotation* ann) {
        if (!MKP_store_exists(ann, id)) return MKP_ERR_OBJECT_ID_INVALID;
        return MKP_clip_cut_one(ann, host, id);
    });
}

MKP_error_code MKP_annotation_paste(MKP_annotation_handle annotation, win::HWND host) {
    return onWindow(annotation, host, [&](Annotation* ann) { return MKP_clip_paste(ann, host); });
}

MKP_error_code MKP_annotation_paste_available(MKP_annotation_handle annotation,
                                              uint32_t* available) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    // The 4 is the size of the uint32_t result. Testing it before the query means that a refused
    // call writes nothing.
    if (!checkWrite(available, 4)) return MKP_ERR_POINTER_INVALID;
    *available = uint32_t(MKP_clip_paste_available(ann));
    return MKP_SUCCESS;
}

}  // extern "C"
