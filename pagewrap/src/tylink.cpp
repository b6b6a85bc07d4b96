// Shortcut resolution and host helpers. Not offered yet: the results are
// -999 (a handle of that value), VBCopyData copies nothing.
#include "tyconv.h"

using namespace korvanta;

int32_t GetLinkInfo(win::HWND, const char*, char*, int32_t, int32_t, int32_t) {
    return kRefused;
}
void VBCopyData(const void*, void*, int32_t) {}
win::HINSTANCE VBGetInstance(void) {
    return win::HINSTANCE(uint32_t(kRefused));
}
win::HINSTANCE VBGetWndInstance(win::HWND) {
    return win::HINSTANCE(uint32_t(kRefused));
}
