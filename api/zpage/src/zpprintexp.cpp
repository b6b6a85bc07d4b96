// Exports of printing. A print that enters while another runs answers 12
// and touches nothing: the running print's progress tasks and last error
// stay as they are.
#include "zpentry.h"
#include "zplists.h"
#include "zppage.h"
#include "zpprintroad.h"
#include "zpprofile.h"

namespace {

ZPAGE_RESULT refuseSecondPrint() {
    return ZpManager() != nullptr ? kZpNotSupported : kZpUnexpected;
}

// The entry of both prints: refused while one runs, then the page and the
// optional profile checked and the profile copied; print(m, page, profile)
// does the rest.
template <class Print>
ZPAGE_RESULT ZpPrintExport(int32_t page, const ZP_PROFILE_S* profile, Print print) {
    if (ZpPrintRunning()) return refuseSecondPrint();
    return ZpLongExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        CheckOptionalRecord(profile);
        CPage& named = m.PageFromHandle(page);
        CProfile given;
        if (profile != nullptr) given.CopyFrom(*profile);
        print(m, named, profile != nullptr ? &given : nullptr);
    });
}

}  // namespace

extern "C" {

ZPAGE_RESULT ZP_PrintInfo(win::HDC dc, int32_t page, int32_t segment, int32_t scale,
                          const win::RECT* region, ZP_PRINTINFO_S* info) {
    return ZpExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        ZpPrintInfo(m.PageFromHandle(page), dc, segment, scale, region, info);
    });
}

ZPAGE_RESULT ZP_PrintPage(win::HDC dc, win::HDC infoDc, int32_t page, const char* device,
                          int32_t scale, const win::RECT* region, int32_t sheetRow,
                          int32_t sheetColumn, const ZP_OVERLAYLIST_S* overlays,
                          const ZP_PROFILE_S* profile) {
    return ZpPrintExport(page, profile, [&](CPageManager& m, CPage& named, CProfile* given) {
        ZpPrintPage(m, named, dc, infoDc, device, scale, region, sheetRow, sheetColumn, overlays,
                    given);
    });
}

ZPAGE_RESULT ZP_PrintSegment(win::HDC dc, win::HDC infoDc, int32_t page, const char* device,
                             int32_t scale, int32_t segment, int32_t sheetRow, int32_t sheetColumn,
                             const ZP_PROFILE_S* profile) {
    return ZpPrintExport(page, profile, [&](CPageManager& m, CPage& named, CProfile* given) {
        ZpPrintSegment(m, named, dc, infoDc, device, scale, segment, sheetRow, sheetColumn, given);
    });
}

}  // extern "C"
