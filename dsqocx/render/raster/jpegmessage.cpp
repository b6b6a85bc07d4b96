#include "render/raster/jpegmessage.h"

#include <win/msgbox.h>

#include <cstdio>

// jpeglib.h needs stdio.h first, and it defines TRUE and FALSE: after the
// platform headers.
#include <jpeglib.h>

namespace dsq {

const char* JpegMessageString(int32_t id) {
    // The library's own message table, as its standard error manager has it.
    static const jpeg_error_mgr library = [] {
        jpeg_error_mgr e;
        jpeg_std_error(&e);
        return e;
    }();
    // 8111 is the text for a code without one: the library's own text for
    // that case (its code 111 is a trace message, which is never shown).
    if (id == kJpegUnknownMessage) return library.jpeg_message_table[0];
    const int64_t code = int64_t(id) - kJpegMessageBase;
    if (code <= 0 || code > library.last_jpeg_message) return "";
    const char* text = library.jpeg_message_table[code];
    return text != nullptr ? text : "";
}

int32_t ShowJpegMessage(int32_t kind, const char* text) {
    using namespace win;
    static constexpr UINT kStyles[6] = {
        MB_ICONINFORMATION,
        MB_ICONEXCLAMATION,
        MB_ICONHAND,
        MB_ICONQUESTION | MB_YESNOCANCEL,
        MB_ICONQUESTION | MB_YESNO,
        MB_ICONQUESTION | MB_YESNOCANCEL,
    };
    const UINT style = (kind >= 0 && kind < 6 ? kStyles[kind] : MB_OK) | MB_TASKMODAL;
    const int r = MessageBoxA(HWND(), text, "Dossane OCX", style);
    return r == IDOK || r == IDYES ? 0 : r == IDCANCEL ? 2 : 1;
}

}  // namespace dsq
