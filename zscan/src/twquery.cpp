// Capability, choice and validity queries of the TWAIN back end: not built
// yet; results answer ZS_ERR_DRIVER and truth values 0.
#include "twaindrv.h"

int CTwainDriver::GetScannerCapInfo(ZS_CAPINFO_S*) {
    return ZS_ERR_DRIVER;
}

int CTwainDriver::GetChoiceString(int32_t, int32_t, char*, uint16_t*) {
    return ZS_ERR_DRIVER;
}

int CTwainDriver::GetChoiceCount(int32_t, int32_t*) {
    return ZS_ERR_DRIVER;
}

int CTwainDriver::SetScanRefresh(int32_t, int32_t) {
    return ZS_ERR_DRIVER;
}

int CTwainDriver::IsValidResolution(int32_t) {
    return 0;
}

int CTwainDriver::IsValidBrightness(int32_t, int32_t) {
    return 0;
}

int CTwainDriver::IsValidContrast(int32_t, int32_t) {
    return 0;
}

int CTwainDriver::IsValidColorType(int32_t) {
    return 0;
}

int CTwainDriver::IsValidScanType(int32_t) {
    return 0;
}

int CTwainDriver::CanTwoPassScan() {
    return 0;
}

int CTwainDriver::HasSheetInADF() {
    return 0;
}

int CTwainDriver::GetScannerID(char*, uint32_t, uint32_t*) {
    return 0;
}
