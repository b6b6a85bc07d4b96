// Shortcut resolution and host helpers. Not offered yet: the results are
// -999, VBCopyData copies nothing.
#include "tyconv.h"

using namespace korvanta;

int32_t GetLinkInfo(win::HWND, const char*, char*, int32_t, int32_t, int32_t) {
    return kRefused;
}
void VBCopyData(const void*, void*, int32_t) {}
int32_t VBGetInstance(void) {
    return kRefused;
}
int32_t VBGetWndInstance(win::HWND) {
    return kRefused;
}
