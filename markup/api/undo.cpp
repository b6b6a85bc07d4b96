// The undo exports.
#include "engine/undo.h"

#include <markup/mkp.h>

#include "api/checks.h"

using namespace mkp;
using namespace mkp::api;

extern "C" {

MKP_error_code MKP_annotation_undo(MKP_annotation_handle annotation, win::HWND host) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    // The checks follow the order of onWindow: the handle first, then the window, and the undo
    // step runs only when both pass.
    if (!checkWindow(host)) return MKP_ERR_INVALID_WINDOW;
    return MKP_undo_step(ann, host);
}

// Setting the limit takes no host window, so only the handle is checked, and the result is that of
// MKP_undo_limit_set.
MKP_error_code MKP_annotation_undo_buffer_set(MKP_annotation_handle annotation, uint32_t limit) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    return MKP_undo_limit_set(ann, uint16_t(limit));
}

MKP_error_code MKP_annotation_undo_count_get(MKP_annotation_handle annotation, uint16_t* count) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    // The count is fetched only after this test, so a refused call writes nothing.
    if (!checkWrite(count, sizeof *count)) return MKP_ERR_POINTER_INVALID;
    *count = uint16_t(MKP_undo_count(ann));
    return MKP_SUCCESS;
}

}  // extern "C"
