// The exports of the annotation file.
#include "engine/file.h"

#include <markup/mkp.h>

#include "api/checks.h"

using namespace mkp;
using namespace mkp::api;

namespace {

// F: a callback, when given, is code.
bool callbackValid(MKP_file_fn callback) {
    // The null test has to come first, because checkCode refuses null, while here null means that
    // the caller wants no callback.
    return callback == nullptr || checkCode(callback);
}

}  // namespace

extern "C" {

MKP_error_code MKP_annotation_save_fd(MKP_annotation_handle annotation, int32_t file,
                                      MKP_file_fn callback, uint32_t user) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!callbackValid(callback)) return MKP_ERR_FUNCTION_INVALID;
    // The descriptor is not tested here; it goes to MKP_file_write as given, and that call's
    // result is the answer.
    return MKP_file_write(ann, file, callback, user);
}

MKP_error_code MKP_annotation_save(MKP_annotation_handle annotation, const char* name,
                                   MKP_file_fn callback, uint32_t user) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    // The name is tested before the callback, so when both are bad the caller gets
    // MKP_ERR_POINTER_INVALID.
    if (!checkString(name, kPathLimit)) return MKP_ERR_POINTER_INVALID;
    if (!callbackValid(callback)) return MKP_ERR_FUNCTION_INVALID;
    return MKP_file_save(ann, name, callback, user);
}

// Opening takes no annotation handle, so the callback is the only argument checked before
// MKP_file_read runs.
MKP_error_code MKP_annotation_open_fd(int32_t file, MKP_file_fn callback, uint32_t user) {
    if (!callbackValid(callback)) return MKP_ERR_FUNCTION_INVALID;
    return MKP_file_read(file, callback, user);
}

MKP_error_code MKP_annotation_open(const char* name, MKP_file_fn callback, uint32_t user) {
    if (!checkString(name, kPathLimit)) return MKP_ERR_POINTER_INVALID;
    if (!callbackValid(callback)) return MKP_ERR_FUNCTION_INVALID;
    return MKP_file_open(name, callback, user);
}

}  // extern "C"
