// Scanning through the TWAIN back end: set-up, the modal wait and the
// transfers are not built yet; the strip read keeps its state check.
#include "twaindrv.h"

int CTwainDriver::BeginScan(ZS_SETUP_S*, ZS_SCANINFO_S*) {
    return ZS_ERR_DRIVER;
}

int CTwainDriver::ScanOneStrip(ZS_SCANINFO_S*, uint8_t*, uint32_t) {
    if (state_ != 7) return ZS_SEQUENCEERROR;
    return ZS_ERR_DRIVER;
}

int CTwainDriver::EndScan(ZS_SCANINFO_S*) {
    return ZS_ERR_DRIVER;
}
