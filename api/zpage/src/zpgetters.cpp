// The handle getters: they clear no last error, open the sub-module they
// name when needed and answer 0 after a failure, which they keep as the
// last error.
#include <cstring>

#include "zpentry.h"

extern "C" {

int32_t ZP_GetZFileInstance(void) {
    return ZpGetterExport([](CPageManager& m) { return m.EnsureFileInstance(); });
}

uint32_t ZP_GetZScanInstance(void) {
    return ZpGetterExport([](CPageManager& m) { return m.EnsureScanInstance(); });
}

uint32_t ZP_GetZImageInstance(void) {
    return ZpGetterExport([](CPageManager& m) { return m.EnsureImageInstance(); });
}

int32_t ZP_GetZFileDocHandle(int32_t file) {
    return ZpGetterExport([&](CPageManager& m) {
        // Opened before the handle is checked, so a module that cannot open is reported ahead of a
        // bad handle.
        m.EnsureFileInstance();
        // Not exclusive: a file held by an outer export may still be read, but an internal file is
        // refused.
        m.CheckUserFile(file, false);
        return m.DocumentOf(file);
    });
}

uint32_t ZP_GetZImageImgHandle(int32_t page, int32_t index) {
    return ZpGetterExport([&](CPageManager& m) -> uint32_t {
        m.EnsureImageInstance();
        const CPage& named = m.PageFromHandle(page);
        // Tested before Segment is called, so an index outside the page raises kZpBadValue.
        if (index < 0 || index >= named.SegmentCount()) ZpRaise(kZpBadValue);
        CPageImage& image = named.Segment(index).Image();
        image.RequireInMemory();
        return image.Handle();
    });
}

}  // extern "C"

// Unlike the getters above, this one answers a result code, and kZpUnexpected when there is no
// manager.
ZPAGE_RESULT ZP_GetFileToken(int32_t file, ZF_TOKEN_S* token) {
    CPageManager* m = ZpManager();
    if (!m) return kZpUnexpected;
    try {
        m->EnsureFileInstance();
        m->CheckUserFile(file, false);
        const ZF_TOKEN_S& own = m->TokenOf(file);
        // A plain copy of the record: the caller's token refers to the same open stream, so its
        // reads and seeks move the position that the module uses too.
        memcpy(token, &own, sizeof own);
        return kZpOk;
    } catch (const CZPageException& e) {
        return zpdetail::fail(*m, e);
    } catch (...) {
        return zpdetail::failUnexpected(*m);
    }
}
