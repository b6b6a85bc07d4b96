// Exports of rendering and printing. The print operations are not
// available yet and answer 12 after their checks.
#include "zpentry.h"
#include "zplists.h"
#include "zppage.h"
#include "zppalette.h"
#include "zpprofile.h"
#include "zprender.h"

extern "C" {

ZPAGE_RESULT ZP_Render(win::HDC dc, int32_t page, int32_t displayHeight, int32_t displayWidth,
                       int32_t flags, const ZP_PROFILE_S* profile, const win::RECT* clip) {
    return ZpExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        CheckOptionalRecord(profile);
        CPage& named = m.PageFromHandle(page);
        ZpRequire(clip != nullptr);
        if (named.SegmentCount() == 0) return;
        CProfile given;
        if (profile != nullptr) given.CopyFrom(*profile);
        ZpRenderPage(dc, named, displayHeight, displayWidth, flags,
                     profile != nullptr ? &given : nullptr, *clip);
    });
}

ZPAGE_RESULT ZP_GetPalette(win::HDC dc, int32_t page, int32_t flags, win::LOGPALETTE* palette) {
    return ZpExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        CPage& named = m.PageFromHandle(page);
        // The record is written; without one there is nothing to answer in.
        ZpRequire(palette != nullptr);
        ZpPagePalette(dc, named, flags, *palette);
    });
}

ZPAGE_RESULT ZP_PrintInfo(win::HDC /*dc*/, int32_t page, int32_t /*segment*/, int32_t /*scale*/,
                          const win::RECT* /*region*/, ZP_PRINTINFO_S* /*info*/) {
    return ZpExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        m.PageFromHandle(page);
        ZpNotSupported();
    });
}

ZPAGE_RESULT ZP_PrintPage(win::HDC /*dc*/, win::HDC /*infoDc*/, int32_t page,
                          const char* /*device*/, int32_t /*scale*/, const win::RECT* /*region*/,
                          int32_t /*sheetRow*/, int32_t /*sheetColumn*/,
                          const ZP_OVERLAYLIST_S* /*overlays*/, const ZP_PROFILE_S* profile) {
    return ZpLongExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        CheckOptionalRecord(profile);
        m.PageFromHandle(page);
        ZpNotSupported();
    });
}

ZPAGE_RESULT ZP_PrintSegment(win::HDC /*dc*/, win::HDC /*infoDc*/, int32_t page,
                             const char* /*device*/, int32_t /*scale*/, int32_t /*segment*/,
                             int32_t /*sheetRow*/, int32_t /*sheetColumn*/,
                             const ZP_PROFILE_S* profile) {
    return ZpLongExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        CheckOptionalRecord(profile);
        m.PageFromHandle(page);
        ZpNotSupported();
    });
}

}  // extern "C"
