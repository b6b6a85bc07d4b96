// The argument checks of the exports, each answering true when the argument
// passes: H the handle, W the window, R/P readable/writable bytes, S a
// string, F code.
#ifndef MARKUP_API_CHECKS_H
#define MARKUP_API_CHECKS_H

#include <markup/mkp.h>
#include <win/pointers.h>
#include <win/types.h>

#include <cstddef>

#include "engine/handle.h"

namespace mkp::api {

// H: the annotation's block, or null.
inline Annotation* checkHandle(MKP_annotation_handle handle) {
    return MKP_annotation_block(handle);
}
bool checkWindow(win::HWND hwnd);
bool checkRead(const void* p, size_t size);
bool checkWrite(void* p, size_t size);
// The longest file name the exports take: the system's path limit (Linux
// paths may be longer than 260 characters).
inline constexpr size_t kPathLimit = 4096;
// A readable text of at most `max` characters before its terminator.
bool checkString(const char* p, size_t max);
// Code that can be called.
template <class Function>
bool checkCode(Function function) {
    return function != nullptr && !win::IsBadCodePtr(reinterpret_cast<win::FARPROC>(function));
}

// H, W; then the operation on the annotation.
template <class Run>
MKP_error_code onWindow(MKP_annotation_handle annotation, win::HWND host, Run run) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    if (!checkWindow(host)) return MKP_ERR_INVALID_WINDOW;
    return run(ann);
}

// A client point of the host in logical units.
win::POINT windowPoint(Annotation* ann, win::HWND host, const win::POINT& client);

}  // namespace mkp::api

#endif
