// Exports of pages and segments, and the DIB exports.
#include "zpentry.h"
#include "zplists.h"
#include "zpmaps.h"
#include "zpoperations.h"
#include "zpsegmentops.h"
#include "zppage.h"
#include "zpprofile.h"
#include "zprender.h"

#include <algorithm>

namespace {

// Checks of the DIB exports that make a bitmap: page, page exists, profile.
void checkDibPage(CPageManager& m, int32_t page, const ZP_PROFILE_S* profile) {
    ZpRequire(page != 0);
    m.PageFromHandle(page);
    CheckOptionalRecord(profile);
}

// Width or height 0 takes segment 1's size.
void pageSize(CPage& page, int32_t& width, int32_t& height) {
    if (width == 0) width = page.Segment(0).Width();
    if (height == 0) height = page.Segment(0).Height();
}

// A size for the 32-bit answer of the information exports: negative
// widths and heights, and sizes that do not fit, are refused (4).
int32_t sizeWord(int32_t width, int32_t height, int64_t bytes) {
    ZpRequire(width >= 0 && height >= 0 && bytes <= INT32_MAX);
    return int32_t(bytes);
}

// Segment n (1-based; 4 outside the count); width or height 0 take its size.
CSegment& segmentOf(CPage& page, int32_t n, int32_t& width, int32_t& height) {
    if (n < 1 || n > page.SegmentCount()) ZpRaise(4);
    CSegment& s = page.Segment(n - 1);
    if (width == 0) width = s.Width();
    if (height == 0) height = s.Height();
    return s;
}

// The page DIB: a shared copy, cropped to the region and merged into one
// segment when needed, whose first segment gives the DIB.
win::HGLOBAL pageDib(CPageManager& m, CPage& page, int32_t type, int32_t xDpi, int32_t yDpi,
                     int32_t width, int32_t height,
                     const win::RECT* region, int32_t flags, const ZP_PROFILE_S* profile) {
    CProfile given;
    if (profile != nullptr) given.CopyFrom(*profile);
    CPage copy(m, page, kZpCopySharedSegment);
    if (copy.SegmentCount() == 0) ZpRaise(4);
    if (region != nullptr && !(region->left >= region->right || region->top >= region->bottom)) {
        const win::RECT r1 = copy.PageRect(0);
        const win::RECT met{std::max(r1.left, region->left), std::max(r1.top, region->top),
                            std::min(r1.right, region->right), std::min(r1.bottom, region->bottom)};
        if (met.left >= met.right || met.top >= met.bottom) ZpRaise(4);
        if (!RectEqual(met, r1)) {
            // Into the copy: its segments are the page's own, so none is changed.
            // The crop keeps the part on the page, and the DIB shows that part
            // at the page's scale.
            ZpCropToRegion(m, page, &met, &copy);
            width = int32_t(int64_t(width) * (met.right - met.left) / (r1.right - r1.left));
            height = int32_t(int64_t(height) * (met.bottom - met.top) / (r1.bottom - r1.top));
        }
    }
    if (type == -1) type = copy.Segment(0).Type();
    if (copy.SegmentCount() > 1) {
        ZP_SEGINFO_S info{int32_t(sizeof(ZP_SEGINFO_S)), 0, 0, xDpi, yDpi, width, height, type};
        // The copy's own list changes; the segments it shares stay as they are.
        ZpMergeSegments(m, copy, info, 0, nullptr, &copy);
    }
    return ZpSegmentDib(copy, 1, width, height, nullptr, type, flags,
                        profile != nullptr ? &given : nullptr);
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
        m.RequirePageFree(page);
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

ZPAGE_RESULT ZP_GetPageDIBInfo(int32_t page, int32_t imageType, int32_t /*unused1*/,
                               int32_t /*unused2*/, int32_t width, int32_t height,
                               int32_t* size) {
    return ZpExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        CPage& named = m.PageFromHandle(page);
        ZpRequire(size != nullptr);
        if (named.SegmentCount() == 0) ZpRaise(4);
        const int32_t bits = BitsOfType(imageType == -1 ? named.CombinedType() : imageType);
        pageSize(named, width, height);
        *size = sizeWord(width, height, ZpDibBlockSize(width, height, bits));
    });
}

ZPAGE_RESULT ZP_GetPageDIB(int32_t page, int32_t imageType, int32_t xDpi, int32_t yDpi,
                           int32_t width, int32_t height, const win::RECT* region,
                           int32_t flags, const ZP_PROFILE_S* profile, win::HGLOBAL* dib) {
    return ZpExport([&](CPageManager& m) {
        checkDibPage(m, page, profile);
        ZpRequire(width > 0 && height > 0);
        ZpRequire(xDpi != 0 && yDpi != 0);
        ZpRequire(dib != nullptr);
        *dib = pageDib(m, m.PageFromHandle(page), imageType, xDpi, yDpi, width, height, region, flags, profile);
    });
}

ZPAGE_RESULT ZP_GetPageDDBInfo(int32_t page, win::HDC dc, int32_t imageType,
                               int32_t /*unused1*/, int32_t /*unused2*/, int32_t width,
                               int32_t height, int32_t* size) {
    return ZpExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        CPage& named = m.PageFromHandle(page);
        ZpRequire(size != nullptr);
        if (named.SegmentCount() == 0) ZpRaise(4);
        const int32_t bits = imageType == -1 ? DeviceBitsForType(dc, named.CombinedType())
                                             : BitsOfType(imageType);
        pageSize(named, width, height);
        *size = sizeWord(width, height, height * ZpDibRowBytes(width, bits));
    });
}

ZPAGE_RESULT ZP_GetPageDDB(int32_t page, win::HDC dc, int32_t imageType, int32_t xDpi,
                           int32_t yDpi, int32_t width, int32_t height,
                           const win::RECT* region, int32_t flags,
                           const ZP_PROFILE_S* profile, win::HGLOBAL* dib) {
    return ZpExport([&](CPageManager& m) {
        checkDibPage(m, page, profile);
        ZpRequire(width > 0 && height > 0);
        ZpRequire(xDpi != 0 && yDpi != 0);
        ZpRequire(dib != nullptr);
        CPage& named = m.PageFromHandle(page);
        if (imageType == -1 && named.SegmentCount() > 0)
            imageType = DeviceTypeFor(dc, named.CombinedType());
        *dib = pageDib(m, named, imageType, xDpi, yDpi, width, height, region, flags, profile);
    });
}

ZPAGE_RESULT ZP_GetSegmentDIBInfo(int32_t page, int32_t segment, int32_t width,
                                  int32_t height, int32_t* size) {
    return ZpExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        CSegment& s = segmentOf(m.PageFromHandle(page), segment, width, height);
        ZpRequire(size != nullptr);
        *size = sizeWord(width, height, ZpDibBlockSize(width, height, s.Bits()));
    });
}

ZPAGE_RESULT ZP_GetSegmentDIB(int32_t page, int32_t segment, int32_t width, int32_t height,
                              const win::RECT* region, int32_t flags,
                              const ZP_PROFILE_S* profile, win::HGLOBAL* dib) {
    return ZpExport([&](CPageManager& m) {
        checkDibPage(m, page, profile);
        ZpRequire(dib != nullptr);
        CProfile given;
        if (profile != nullptr) given.CopyFrom(*profile);
        *dib = ZpSegmentDib(m.PageFromHandle(page), segment, width, height, region, -1, flags,
                            profile != nullptr ? &given : nullptr);
    });
}

ZPAGE_RESULT ZP_GetSegmentDDBInfo(int32_t page, win::HDC dc, int32_t segment,
                                  int32_t width, int32_t height, int32_t* size) {
    return ZpExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        CSegment& s = segmentOf(m.PageFromHandle(page), segment, width, height);
        ZpRequire(size != nullptr);
        *size =
            sizeWord(width, height, height * ZpDibRowBytes(width, DeviceBitsForType(dc, s.Type())));
    });
}

ZPAGE_RESULT ZP_GetSegmentDDB(int32_t page, win::HDC dc, int32_t segment,
                              int32_t width, int32_t height, const win::RECT* region,
                              int32_t flags, const ZP_PROFILE_S* profile,
                              win::HGLOBAL* dib) {
    return ZpExport([&](CPageManager& m) {
        checkDibPage(m, page, profile);
        ZpRequire(dib != nullptr);
        CPage& named = m.PageFromHandle(page);
        if (segment < 1 || segment > named.SegmentCount()) ZpRaise(4);
        CProfile given;
        if (profile != nullptr) given.CopyFrom(*profile);
        const int32_t type = DeviceTypeFor(dc, named.Segment(segment - 1).Type());
        *dib = ZpSegmentDib(named, segment, width, height, region, type, flags,
                            profile != nullptr ? &given : nullptr);
    });
}

}  // extern "C"
