// Exports of scanning: the scan source, its queries and choices, the scan
// into a page, the automatic scan and the thumbnail page.
#include <zscan/zscan.h>

#include "zpentry.h"
#include "zplists.h"
#include "zpmaps.h"
#include "zpscanroad.h"

namespace {

// Turns the exported scanning calls into calls on the scanning module, each running as a lambda
// that receives the page manager. Most handlers get the scan instance from EnsureScanInstance,
// while the validity queries and the message handler use the instance as it stands. The caller's
// numbering of drivers, choices and settings is mapped to the module's on the way in, and some
// answers are mapped back on the way out. Scans into pages, the thumbnail page and the nearest
// resolution are handed on to the functions of zpscanroad.h.
void checkScan(int r) {
    if (r != 0) ZpRaiseModule(r, kZpModuleZscan);
}

// A validity answer of the instance as it stands (none open: 0).
template <class Ask>
void writeValidity(int32_t* out, Ask&& ask) {
    *out = ask() ? 1 : 0;
}

}  // namespace

extern "C" {

ZPAGE_RESULT ZP_InitializeScanSource(const char* sourceName, int32_t driverType,
                                     win::HWND window) {
    return ZpExport([&](CPageManager& m) {
        // The scan source may be in use by the export that called back.
        if (m.ExportDepth() > 1) ZpRaise(kZpBusy);
        const uint32_t scan = m.EnsureScanInstance();
        checkScan(ZS_InitializeScanSource(scan, sourceName, MapDriverType(driverType), window));
    });
}

ZPAGE_RESULT ZP_DeInitializeScanSource(void) {
    return ZpExport([](CPageManager& m) {
        if (m.ExportDepth() > 1) ZpRaise(kZpBusy);
        ZpCheck(ZS_DeInitializeScanSource(m.EnsureScanInstance()), kZpModuleZscan);
    });
}

ZPAGE_RESULT ZP_GetScannerInfo(ZP_SCANNERINFO_S* info) {
    return ZpExport([&](CPageManager& m) {
        CheckRecord(info);
        // The module answers in a record of its own, and the caller's is filled from it only once
        // checkScan has let the result pass.
        ZS_CAPINFO_S caps{};
        caps.dwSize = int32_t(sizeof(ZS_CAPINFO_S));
        checkScan(ZS_GetScannerCapInfo(m.EnsureScanInstance(), &caps));
        CapInfoToScannerInfo(caps, *info);
    });
}

int32_t ZP_IsSheetWaiting(void) {
    return ZpTruthExport([](CPageManager& m) { return ZS_HasSheetInADF(m.EnsureScanInstance()); });
}

// A previewPage of 0 means no preview. ZpScanToPage stores the handle only after the finished page
// has been added, so a failed scan leaves *outPage as it was.
ZPAGE_RESULT ZP_ScanToPage(const ZP_SCANSETTINGS_S* settings, int32_t previewPage,
                           int32_t* outPage) {
    return ZpLongExport([&](CPageManager& m) {
        CheckRecord(settings);
        m.UsePage(previewPage);
        ZpScanToPage(m, *settings, previewPage, outPage);
    });
}

ZPAGE_RESULT ZP_CreateAutoScanThumbnailPage(int32_t colorType, int32_t width, int32_t height,
                                            int32_t* outPage) {
    return ZpLongExport([&](CPageManager& m) {
        *outPage = ZpCreateThumbnailPage(m, colorType, width, height);
    });
}

ZPAGE_RESULT ZP_AutoScanToPage(const ZP_SCANSETTINGS_S* settings, const ZP_ENHANCE_S* enhance,
                               int32_t twoPass, int32_t previewPage, int32_t* outPage) {
    return ZpLongExport([&](CPageManager& m) {
        // Both records are read whole.
        ZpRequire(settings != nullptr && enhance != nullptr);
        m.UsePage(previewPage);
        ZpAutoScanToPage(m, *settings, *enhance, twoPass, previewPage, outPage);
    });
}

ZPAGE_RESULT ZP_GetEachScannerDriverName(char* driverName, char* displayName, int32_t driverType,
                                         int32_t bufferSize, ZS_ENUMSTATE* state) {
    // The return type is spelled out because this handler has two ordinary answers, a driver found
    // and the end of the list.
    return ZpExport([&](CPageManager& m) -> ZPAGE_RESULT {
        const uint32_t scan = m.EnsureScanInstance();
        // The module takes the display name before the driver name, the reverse of this export's
        // order, and one bufferSize serves for both buffers.
        const int r = ZS_GetEachScannerDriverName(scan, MapDriverType(driverType), displayName,
                                                  driverName, uint32_t(bufferSize), state);
        // This must come before checkScan, which raises on every nonzero code and would turn the
        // normal end of the caller's loop into an error.
        if (r == ZS_ENDOFDATA) return kZpEndOfDrivers;
        checkScan(r);
        return kZpOk;
    });
}

ZPAGE_RESULT ZP_GetScannerChoiceString(int32_t kind, int32_t index, char* text, int16_t* value) {
    return ZpExport([&](CPageManager& m) {
        const uint32_t scan = m.EnsureScanInstance();
        const int32_t zsKind = MapChoiceKind(kind);
        uint16_t got = 0;
        checkScan(ZS_GetChoiceString(scan, zsKind, index, text, &got));
        int32_t mapped = got;
        // The tests use the module's kind, not the caller's. Values of kinds 1 and 2 are
        // translated back to the caller's numbering, and other kinds pass through unchanged.
        if (zsKind == 2) mapped = MapZsColorType(got);
        if (zsKind == 1) mapped = MapPageSizeValue(got);
        *value = int16_t(mapped);
    });
}

ZPAGE_RESULT ZP_GetScannerChoiceCount(int32_t kind, int32_t* count) {
    return ZpExport([&](CPageManager& m) {
        const uint32_t scan = m.EnsureScanInstance();
        checkScan(ZS_GetChoiceCount(scan, MapChoiceKind(kind), count));
    });
}

int32_t ZP_ProcessScannerMessage(const win::MSG* message) {
    return ZpTruthExport([&](CPageManager& m) {
        // Without an open instance the message is answered with 0, so passing messages through
        // here does not open the scanner.
        if (!m.ScanInstanceOpen()) return 0;
        return ZS_ProcessScannerMessage(m.ScanInstance(), message);
    });
}

ZPAGE_RESULT ZP_SetScanRefresh(int32_t kind, int32_t value) {
    return ZpExport([&](CPageManager& m) {
        checkScan(ZS_SetScanRefresh(m.EnsureScanInstance(), kind, value));
    });
}

ZPAGE_RESULT ZP_IsValidColorType(int32_t colorType, int32_t* valid) {
    return ZpExport([&](CPageManager& m) {
        writeValidity(valid, [&] { return ZS_IsValidColorType(m.ScanInstance(), colorType); });
    });
}

// Despite the name, the answer is a resolution and not a truth value: dpi itself when it is valid,
// else a near one. The colour type of -1 makes ZpNearestResolution skip its refresh, so the
// scanner is asked as it is currently set.
ZPAGE_RESULT ZP_IsValidResolution(int32_t dpi, int32_t* nearest) {
    return ZpExport([&](CPageManager& m) {
        *nearest = ZpNearestResolution(m, -1, dpi);
    });
}

ZPAGE_RESULT ZP_IsValidBrightness(int32_t kind, int32_t value, int32_t* valid) {
    return ZpExport([&](CPageManager& m) {
        const int32_t setting = MapSettingKind(kind);
        writeValidity(valid,
                      [&] { return ZS_IsValidBrightness(m.ScanInstance(), setting, value); });
    });
}

ZPAGE_RESULT ZP_IsValidContrast(int32_t kind, int32_t value, int32_t* valid) {
    return ZpExport([&](CPageManager& m) {
        const int32_t setting = MapSettingKind(kind);
        writeValidity(valid, [&] { return ZS_IsValidContrast(m.ScanInstance(), setting, value); });
    });
}

}  // extern "C"
