// Printing exports. Not offered yet: each answers -999 and calls nothing.
#include "tyconv.h"

using namespace korvanta;

int32_t ShowPrintDlg(int32_t, int32_t, const char*) {
    return kRefused;
}
int32_t OpenZPrinter(const char*, const char*, const char*, const char*, win::HDC*) {
    return kRefused;
}
int32_t CloseZPrinter(void) {
    return kRefused;
}
int32_t PrintPage(int32_t, int32_t, const win::RECT*, int32_t, int32_t, int32_t, int32_t) {
    return kRefused;
}
int32_t PrintSegment(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return kRefused;
}
int32_t PrintInfo(int32_t, int32_t, int32_t, const win::RECT*, TyPrintInfo*) {
    return kRefused;
}
