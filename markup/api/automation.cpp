// The exports of the automated mode and its toolbox.
#include <markup/mkp.h>

#include "api/checks.h"
#include "automation/automated.h"
#include "automation/toolbox.h"
#include "engine/store.h"

using namespace mkp;
using namespace mkp::api;

extern "C" {

// Lets the host show and query the toolbox, switch the working mode and choose the object code
// used in automated operation. Exports that take a host window pass their work as a lambda to
// onWindow, which supplies the Annotation; the others resolve the handle themselves. Getters write
// the engine's answer first and then report an empty one as an error, so the output is set in both
// cases.
MKP_error_code MKP_annotation_automated_toolbox(MKP_annotation_handle annotation, win::HWND host,
                                                int32_t show, win::POINT* screen) {
    return onWindow(annotation, host, [&](Annotation* ann) {
        // The position is optional. A null pointer skips the test and is passed on as null, while
        // any other pointer must be readable.
        if (screen != nullptr && !checkRead(screen, sizeof *screen)) return MKP_ERR_POINTER_INVALID;
        return MKP_toolbox_show(ann, host, show != 0, screen);
    });
}

MKP_error_code MKP_annotation_automated_toolbox_get(MKP_annotation_handle annotation,
                                                    win::HWND* window) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWrite(window, sizeof *window)) return MKP_ERR_POINTER_INVALID;
    *window = MKP_toolbox_window(ann);
    // When there is no toolbox window the caller gets a null handle along with the error.
    return *window ? MKP_SUCCESS : MKP_ERR_HOST_WINDOW_INVALID;
}

MKP_error_code MKP_annotation_automated_toolbox_object_enable(MKP_annotation_handle annotation,
                                                              uint16_t code, int32_t enable) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    // Whatever reason the store gives for rejecting the code, the host sees this one error. User
    // types registered with the annotation are judged by the same call as built-in codes.
    if (MKP_store_code_valid(ann, code) != MKP_SUCCESS) return MKP_ERR_OBJECT_CODE_INVALID;
    return MKP_toolbox_enable(ann, code, enable != 0);
}

MKP_error_code MKP_annotation_automate(MKP_annotation_handle annotation, win::HWND host,
                                       uint16_t mode) {
    return onWindow(annotation, host, [&](Annotation* ann) {
        // Modes 0 to 4 are accepted, and a refused mode leaves the current one in force.
        if (mode > 4) return MKP_ERR_PAINT_MODE_INVALID;
        return MKP_auto_mode_set(ann, host, mode);
    });
}

MKP_error_code MKP_annotation_automated_menu_get(MKP_annotation_handle annotation, win::HWND host,
                                                 win::HMENU* menu) {
    return onWindow(annotation, host, [&](Annotation* ann) {
        if (!checkWrite(menu, sizeof *menu)) return MKP_ERR_POINTER_INVALID;
        *menu = MKP_auto_menu_get(ann, host);
        return *menu ? MKP_SUCCESS : MKP_ERR_HOST_WINDOW_INVALID;
    });
}

MKP_error_code MKP_annotation_automated_object_get(MKP_annotation_handle annotation, win::HWND host,
                                                   uint16_t* code) {
    return onWindow(annotation, host, [&](Annotation* ann) {
        if (!checkWrite(code, sizeof *code)) return MKP_ERR_POINTER_INVALID;
        *code = MKP_auto_object_code_get(ann, host);
        // Code 0 means that there is no object code to report, so it is returned as an error.
        return *code != 0 ? MKP_SUCCESS : MKP_ERR_HOST_WINDOW_INVALID;
    });
}

MKP_error_code MKP_annotation_automated_object_set(MKP_annotation_handle annotation, win::HWND host,
                                                   uint16_t code) {
    return onWindow(annotation, host, [&](Annotation* ann) {
        // Zero skips the validity test and reaches the engine as it is, so a host can pass it
        // although it names no object type. Other codes must be known to the store.
        if (code != 0 && MKP_store_code_valid(ann, code) != MKP_SUCCESS)
            return MKP_ERR_OBJECT_CODE_INVALID;
        return MKP_auto_object_code_set(ann, host, code);
    });
}

}  // extern "C"
