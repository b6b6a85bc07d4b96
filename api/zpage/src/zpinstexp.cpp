// Exports of the instance, the progress function and the defaults.
#include "zpentry.h"
#include "zplists.h"

extern "C" {

ZPAGE_RESULT ZP_SetProgressFunc(ZP_PROGRESSFUNC progress) {
    return ZpExport([&](CPageManager& m) { m.Progress().SetClientFunc(progress); });
}

ZPAGE_RESULT ZP_SetDefaultProfile(const ZP_PROFILE_S* profile) {
    return ZpExport([&](CPageManager& m) {
        CheckOptionalRecord(profile);
        // Running operations read the default profile.
        if (m.ExportDepth() > 1) ZpRaise(kZpBusy);
        m.SetDefaultProfile(profile);
    });
}

ZPAGE_RESULT ZP_GetDefaultPalette(win::HPALETTE* palette, int32_t bits) {
    return ZpExport([&](CPageManager& m) {
        ZpRequire(bits == 4 || bits == 8);
        m.GetDefaultPalette(palette, bits);
    });
}

}  // extern "C"
