// Exports of scanning. Closing the scan source and the two truth-valued
// questions are here; the other scan operations are not available yet and
// answer 12 after their checks.
#include <zscan/zscan.h>

#include "zpentry.h"
#include "zplists.h"

extern "C" {

ZPAGE_RESULT ZP_InitializeScanSource(const char* /*sourceName*/, int32_t /*driverType*/,
                                     win::HWND /*window*/) {
    return ZpExport([](CPageManager&) { ZpNotSupported(); });
}

ZPAGE_RESULT ZP_DeInitializeScanSource(void) {
    return ZpExport([](CPageManager& m) {
        ZpCheck(ZS_DeInitializeScanSource(m.EnsureScanInstance()), kZpModuleZscan);
    });
}

ZPAGE_RESULT ZP_GetScannerInfo(ZP_SCANNERINFO_S* info) {
    return ZpExport([&](CPageManager&) {
        CheckRecord(info);
        ZpNotSupported();
    });
}

int32_t ZP_IsSheetWaiting(void) {
    return ZpTruthExport([](CPageManager& m) { return ZS_HasSheetInADF(m.EnsureScanInstance()); });
}

ZPAGE_RESULT ZP_ScanToPage(const ZP_SCANSETTINGS_S* settings, int32_t /*previewPage*/,
                           int32_t* /*outPage*/) {
    return ZpLongExport([&](CPageManager&) {
        CheckRecord(settings);
        ZpNotSupported();
    });
}

ZPAGE_RESULT ZP_CreateAutoScanThumbnailPage(int32_t /*colorType*/, int32_t /*width*/,
                                            int32_t /*height*/, int32_t* /*outPage*/) {
    return ZpLongExport([](CPageManager&) { ZpNotSupported(); });
}

ZPAGE_RESULT ZP_AutoScanToPage(const ZP_SCANSETTINGS_S* /*settings*/,
                               const ZP_ENHANCE_S* /*enhance*/, int32_t /*twoPass*/,
                               int32_t /*previewPage*/, int32_t* /*outPage*/) {
    return ZpLongExport([](CPageManager&) { ZpNotSupported(); });
}

ZPAGE_RESULT ZP_GetEachScannerDriverName(char* /*driverName*/, char* /*displayName*/,
                                         int32_t /*driverType*/, int32_t /*bufferSize*/,
                                         ZS_ENUMSTATE* /*state*/) {
    return ZpExport([](CPageManager&) { ZpNotSupported(); });
}

ZPAGE_RESULT ZP_GetScannerChoiceString(int32_t /*kind*/, int32_t /*index*/, char* /*text*/,
                                       int16_t* /*value*/) {
    return ZpExport([](CPageManager&) { ZpNotSupported(); });
}

ZPAGE_RESULT ZP_GetScannerChoiceCount(int32_t /*kind*/, int32_t* /*count*/) {
    return ZpExport([](CPageManager&) { ZpNotSupported(); });
}

int32_t ZP_ProcessScannerMessage(const win::MSG* message) {
    return ZpTruthExport([&](CPageManager& m) {
        if (!m.ScanInstanceOpen()) return 0;
        return ZS_ProcessScannerMessage(m.ScanInstance(), message);
    });
}

ZPAGE_RESULT ZP_SetScanRefresh(int32_t /*kind*/, int32_t /*value*/) {
    return ZpExport([](CPageManager&) { ZpNotSupported(); });
}

ZPAGE_RESULT ZP_IsValidColorType(int32_t /*colorType*/, int32_t* /*valid*/) {
    return ZpExport([](CPageManager&) { ZpNotSupported(); });
}

ZPAGE_RESULT ZP_IsValidResolution(int32_t /*dpi*/, int32_t* /*nearest*/) {
    return ZpExport([](CPageManager&) { ZpNotSupported(); });
}

ZPAGE_RESULT ZP_IsValidBrightness(int32_t /*kind*/, int32_t /*value*/, int32_t* /*valid*/) {
    return ZpExport([](CPageManager&) { ZpNotSupported(); });
}

ZPAGE_RESULT ZP_IsValidContrast(int32_t /*kind*/, int32_t /*value*/, int32_t* /*valid*/) {
    return ZpExport([](CPageManager&) { ZpNotSupported(); });
}

}  // extern "C"
