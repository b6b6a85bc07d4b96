// Exports of pages and segments. The DIB exports are not available yet and
// answer 12 after their checks.
#include "zpentry.h"
#include "zplists.h"
#include "zppage.h"

namespace {

// Checks of the DIB exports that make a bitmap: page, page exists, profile.
void checkDibPage(CPageManager& m, int32_t page, const ZP_PROFILE_S* profile) {
    ZpRequire(page != 0);
    m.PageFromHandle(page);
    CheckOptionalRecord(profile);
}

// A page export whose only check is the page.
ZPAGE_RESULT pageQuery(int32_t page) {
    return ZpExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        m.PageFromHandle(page);
        ZpNotSupported();
    });
}

}  // namespace

extern "C" {

ZPAGE_RESULT ZP_CreateEmptyPage(int32_t* page, int32_t width, int32_t height, int32_t xDpi,
                                int32_t yDpi) {
    return ZpExport([&](CPageManager& m) {
        ZpRequire(page != nullptr);
        m.EnsureImageInstance();
        *page = ZpCreatePage(m, width, height, xDpi, yDpi);
    });
}

ZPAGE_RESULT ZP_CopyPage(int32_t page, int32_t* copy) {
    return ZpLongExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        ZpRequire(copy != nullptr);
        *copy = ZpDuplicatePage(m, page);
    });
}

ZPAGE_RESULT ZP_DeletePage(int32_t page) {
    return ZpExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        m.RemovePage(page);
    });
}

ZPAGE_RESULT ZP_FlushPage(int32_t page, int32_t flag) {
    return ZpLongExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        ZpFlushPages(m, m.PageFromHandle(page), flag);
    });
}

ZPAGE_RESULT ZP_CachePage(int32_t page) {
    return ZpLongExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        ZpCachePages(m, &m.PageFromHandle(page));
    });
}

ZPAGE_RESULT ZP_GetPageInfo(int32_t page, ZP_PAGEINFO_S* info) {
    return ZpExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        const CPage& named = m.PageFromHandle(page);
        CheckRecord(info);
        named.PageInfo(*info);
    });
}

ZPAGE_RESULT ZP_GetNumberOfSegments(int32_t page, int32_t* count) {
    return ZpExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        *count = m.PageFromHandle(page).SegmentCount();
    });
}

ZPAGE_RESULT ZP_GetSegmentInfo(int32_t page, int32_t segment, ZP_SEGINFO_S* info) {
    return ZpExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        const CPage& named = m.PageFromHandle(page);
        CheckRecord(info);
        named.SegmentInfo(segment, *info);
    });
}

ZPAGE_RESULT ZP_AssignProfile(int32_t page, const ZP_PROFILE_S* profile) {
    return ZpExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        CPage& named = m.PageFromHandle(page);
        CheckOptionalRecord(profile);
        ZpRequire(!profile || profile->kind != ZP_PROFILE_BRIGHTNESS_CONTRAST);
        named.AssignProfile(profile);
    });
}

int32_t ZP_SegmentHit(int32_t page, const win::POINT* point, int32_t displayWidth,
                      int32_t displayHeight) {
    return ZpTruthExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        const CPage& named = m.PageFromHandle(page);
        // A page without segments has nothing under any point.
        if (named.SegmentCount() == 0) return 0;
        ZpRequire(point != nullptr);
        return named.SegmentHit(*point, displayWidth, displayHeight);
    });
}

ZPAGE_RESULT ZP_GetPageDIBInfo(int32_t page, int32_t /*imageType*/, int32_t /*unused1*/,
                               int32_t /*unused2*/, int32_t /*width*/, int32_t /*height*/,
                               int32_t* /*size*/) {
    return pageQuery(page);
}

ZPAGE_RESULT ZP_GetPageDIB(int32_t page, int32_t /*imageType*/, int32_t xDpi, int32_t yDpi,
                           int32_t width, int32_t height, const win::RECT* /*region*/,
                           int32_t /*flags*/, const ZP_PROFILE_S* profile, win::HGLOBAL* /*dib*/) {
    return ZpExport([&](CPageManager& m) {
        checkDibPage(m, page, profile);
        ZpRequire(width > 0 && height > 0);
        ZpRequire(xDpi != 0 && yDpi != 0);
        ZpNotSupported();
    });
}

ZPAGE_RESULT ZP_GetPageDDBInfo(int32_t page, win::HDC /*dc*/, int32_t /*imageType*/,
                               int32_t /*unused1*/, int32_t /*unused2*/, int32_t /*width*/,
                               int32_t /*height*/, int32_t* /*size*/) {
    return pageQuery(page);
}

ZPAGE_RESULT ZP_GetPageDDB(int32_t page, win::HDC /*dc*/, int32_t /*imageType*/, int32_t xDpi,
                           int32_t yDpi, int32_t width, int32_t height,
                           const win::RECT* /*region*/, int32_t /*flags*/,
                           const ZP_PROFILE_S* profile, win::HGLOBAL* /*dib*/) {
    return ZpExport([&](CPageManager& m) {
        checkDibPage(m, page, profile);
        ZpRequire(width > 0 && height > 0);
        ZpRequire(xDpi != 0 && yDpi != 0);
        ZpNotSupported();
    });
}

ZPAGE_RESULT ZP_GetSegmentDIBInfo(int32_t page, int32_t /*segment*/, int32_t /*width*/,
                                  int32_t /*height*/, int32_t* /*size*/) {
    return pageQuery(page);
}

ZPAGE_RESULT ZP_GetSegmentDIB(int32_t page, int32_t /*segment*/, int32_t /*width*/,
                              int32_t /*height*/, const win::RECT* /*region*/, int32_t /*flags*/,
                              const ZP_PROFILE_S* profile, win::HGLOBAL* /*dib*/) {
    return ZpExport([&](CPageManager& m) {
        checkDibPage(m, page, profile);
        ZpNotSupported();
    });
}

ZPAGE_RESULT ZP_GetSegmentDDBInfo(int32_t page, win::HDC /*dc*/, int32_t /*segment*/,
                                  int32_t /*width*/, int32_t /*height*/, int32_t* /*size*/) {
    return pageQuery(page);
}

ZPAGE_RESULT ZP_GetSegmentDDB(int32_t page, win::HDC /*dc*/, int32_t /*segment*/,
                              int32_t /*width*/, int32_t /*height*/, const win::RECT* /*region*/,
                              int32_t /*flags*/, const ZP_PROFILE_S* profile,
                              win::HGLOBAL* /*dib*/) {
    return ZpExport([&](CPageManager& m) {
        checkDibPage(m, page, profile);
        ZpNotSupported();
    });
}

}  // extern "C"
