// The argument checks of the exports.
#include "api/checks.h"

#include <win/pointers.h>
#include <win/window.h>

#include <cstring>

#include "engine/view.h"

namespace mkp::api {

bool checkWindow(win::HWND hwnd) {
    return win::IsWindow(hwnd) != 0;
}

bool checkRead(const void* p, size_t size) {
    return p != nullptr && !win::IsBadReadPtr(p, size);
}

bool checkWrite(void* p, size_t size) {
    return p != nullptr && !win::IsBadWritePtr(p, size);
}

bool checkString(const char* p, size_t max) {
    // The scan is bounded at max + 1 so that the terminator has room: with max 4096, a text of
    // 4096 characters passes, while for one of 4097 strnlen stops at 4097 and the text is refused.
    return p != nullptr && !win::IsBadStringPtrA(p, max + 1) && strnlen(p, max + 1) <= max;
}

win::POINT windowPoint(Annotation* ann, win::HWND host, const win::POINT& client) {
    return MKP_view_client_to_logical(ann, host, client);
}

}  // namespace mkp::api
