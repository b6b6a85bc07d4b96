// Exports of rendering: drawing a page and its palette.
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

}  // extern "C"
