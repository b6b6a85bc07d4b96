// Scanning exports. Not offered yet: each answers -999 and calls nothing.
#include "tyconv.h"

using namespace korvanta;

int32_t InitializeScanSource(const char*, int32_t, win::HWND) {
    return kRefused;
}
int32_t DeInitializeScanSource(void) {
    return kRefused;
}
int32_t GetScannerInfo(TyScannerInfo*) {
    return kRefused;
}
int32_t IsSheetWaiting(void) {
    return kRefused;
}
int32_t CreateAutoScanThumbnailPage(int32_t, int32_t, int32_t, int32_t*) {
    return kRefused;
}
int32_t ScanToPage(const TyScanSettings*, int32_t, int32_t*) {
    return kRefused;
}
int32_t AutoScanToPage(const TyScanSettings*, const TyEnhance*, const TyEnhanceOptions*, int32_t,
                       int32_t, int32_t*) {
    return kRefused;
}
int32_t GetEachScannerDriverName(char*, char*, int32_t, win::HWND, uintptr_t*) {
    return kRefused;
}
int32_t GetScannerChoiceCount(int32_t, int32_t*) {
    return kRefused;
}
int32_t GetScannerChoiceString(int32_t, int32_t, char*, int32_t*) {
    return kRefused;
}
int32_t SetScanRefresh(int32_t, int32_t) {
    return kRefused;
}
int32_t ProcessScannerMessage(const win::MSG*) {
    return kRefused;
}
