// The exports of metafile export and merging into the page image.
#include "engine/merge.h"

#include <markup/mkp.h>

#include "api/checks.h"

using namespace mkp;
using namespace mkp::api;

extern "C" {

MKP_error_code MKP_annotation_save_WMF(MKP_annotation_handle annotation, const char* name) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    // This tests only that the name is readable and ends within kPathLimit characters; whether a
    // file can be written there shows in the result of MKP_wmf_save.
    if (!checkString(name, kPathLimit)) return MKP_ERR_POINTER_INVALID;
    return MKP_wmf_save(ann, name);
}

MKP_error_code MKP_annotation_copy_WMF(MKP_annotation_handle annotation) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    return MKP_wmf_copy(ann);
}

// There is no host window among the arguments, so a valid handle is all that is required before
// MKP_merge runs.
MKP_error_code MKP_annotation_merge(MKP_annotation_handle annotation) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    return MKP_merge(ann);
}

}  // extern "C"
