// ZPR_Print and ZPR_PrintInfo: the order in which a page's images are
// printed, with which raster operation and at which scale.
#include <win/bitblt.h>
#include <win/dc.h>
#include <win/system.h>
#include <zprint/zprint.h>

#include <cstdlib>
#include <vector>

#include "zprband.h"
#include "zprprof.h"

namespace zpr {

using namespace win;

namespace {

// Turns one print request into an ordered run of printImage calls. printPage checks the list,
// arguments, region, profile and resolution before it calls out, then fills one PrintTarget, which
// stays fixed, and one PrintParams, whose raster operation, resolution and flags change from call
// to call, so the order of the steps matters. The profile's switches decide whether the primary is
// laid down first or ANDed over the rest, whether overlays join the list and whether overlaps are
// composed. The first nonzero answer ends the page and goes back to the caller.
constexpr int32_t kImageRecordSize = int32_t(sizeof(ZPR_IMAGEDESC_S));

// The images of a list, or false when the list or one of its records is
// not valid (the primary marks are checked by the caller).
bool readList(const ZPR_IMAGELIST_S* list, std::vector<ZPR_IMAGEDESC_S>* images) {
    // The record size must match exactly, because the array is then walked in steps of that size.
    // The null test has to stand first.
    if (list == nullptr || list->count < 1 || list->recordSize != kImageRecordSize) return false;
    // Works on a copy, so that the rescaling for diffusion and the appended overlays do not reach
    // the caller's array.
    images->assign(list->images, list->images + list->count);
    for (const ZPR_IMAGEDESC_S& d : *images)
        if (!validImage(d)) return false;
    return true;
}

// The printable area of a device: its clip box, or its page.
void printableArea(HDC dc, int64_t* width, int64_t* height) {
    RECT box;
    const int kind = GetClipBox(dc, &box);
    // Any other answer, such as an empty region or an error, gives no usable box and falls back to
    // the page size in pixels.
    if (kind == SIMPLEREGION || kind == COMPLEXREGION) {
        *width = int64_t(box.right) - box.left;
        *height = int64_t(box.bottom) - box.top;
    } else {
        *width = GetDeviceCaps(dc, HORZRES);
        *height = GetDeviceCaps(dc, VERTRES);
    }
}

bool faxLike(int32_t dpiX, int32_t dpiY) {
    // 204 x 196 dpi passes, being 4 off and 8 apart; 200 x 100 fails, as its axes are 100 apart.
    return std::abs(dpiX - 200) <= 20 && std::abs(dpiX - dpiY) <= 20;
}

// a > b for fractions with positive denominators.
bool greater(const ZprFraction& a, const ZprFraction& b) {
    return __int128(a.num) * b.den > __int128(b.num) * a.den;
}

// The members stand in the order of ZPR_Print's positional initialiser. Swapping two of the same
// type would still compile and mix up the arguments.
struct Request {
    int32_t flag;
    HDC dc;
    HDC infoDc;
    ZPR_IMAGELIST_S* list;
    RECT region;
    const char* device;
    int32_t scale;
    ZPR_IMAGEFUNC image;
    ZPR_COMPOSEFUNC compose;
    ZPR_NULLFUNC page;
    ZPR_OVERLAYFUNC overlay;
    ZPR_ABORTFUNC abort;
    const char* profilePath;
};

int32_t printPage(const Request& rq) {
    // The list and its primary.
    std::vector<ZPR_IMAGEDESC_S> images;
    if (!readList(rq.list, &images)) return ZPR_ERR_BADARG;
    // images.size() stands for "no primary found yet".
    size_t primary = images.size(), marked = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        if (images[i].primary == 0) continue;
        ++marked;
        if (primary == images.size()) primary = i;
    }
    if (marked > 1 || (marked == 0 && images.size() > 1)) return ZPR_ERR_BADARG;
    if (rq.flag == 0 || !rq.dc || !rq.infoDc || rq.device == nullptr || rq.image == nullptr ||
        rq.scale < 0)
        return ZPR_ERR_BADARG;
    if (marked == 0) {
        primary = 0;
        // The mark also goes into the caller's list. This comes after the argument checks above,
        // so a request that they refuse leaves the list unchanged.
        rq.list->images[0].primary = 1;
        images[0].primary = 1;
    }
    // Must be taken before overlays are appended: a lone 8-bit page with overlays is not layered
    // and gets its turn in the loop below.
    const bool layered = images.size() > 1 || images[0].bitsPerPixel == 1;

    // The region, in primary pixels.
    const ZPR_IMAGEDESC_S& first = images[primary];
    const RECT& r = rq.region;
    // Four zeros mean the whole primary. Otherwise right and bottom are exclusive, so on a primary
    // 40 wide a right edge of 40 passes and 41 is refused.
    const bool hasRegion = r.left != 0 || r.top != 0 || r.right != 0 || r.bottom != 0;
    if (hasRegion && (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top ||
                      r.right > first.width || r.bottom > first.height))
        return ZPR_ERR_BADARG;

    const ZprProfile profile(rq.device, rq.profilePath, GetVersion());
    if (!profile.valid()) return ZPR_ERR_BADARG;

    PrintTarget t;
    t.dc = rq.dc;
    t.dpiX = GetDeviceCaps(rq.dc, LOGPIXELSX);
    t.dpiY = GetDeviceCaps(rq.dc, LOGPIXELSY);
    if (t.dpiX <= 0 || t.dpiY <= 0) return ZPR_ERR_BADARG;
    t.hasRegion = hasRegion;
    t.region = r;
    t.image = rq.image;
    t.abort = rq.abort;

    PrintParams p;
    if (profile.has(kTopToBottom)) p.flags |= kTopDown;

    // Overlays come after the page's images.
    const bool opaqueColor = profile.has(kOpaqueColorBlts);
    const bool opaqueBinary = profile.has(kOpaqueBinaryBlts);
    const bool opaquePat = profile.has(kOpaquePatBlts);
    if (opaquePat && opaqueColor) {
        if (rq.overlay == nullptr) return ZPR_ERR_CALLBACK;
        ZPR_IMAGELIST_S* overlays = nullptr;
        if (int32_t answer = rq.overlay(&overlays)) return answer;
        if (overlays != nullptr && overlays->count > 0) {
            std::vector<ZPR_IMAGEDESC_S> more;
            if (!readList(overlays, &more)) return ZPR_ERR_BADARG;
            // The list may hold one primary, already chosen from the page's own images, so marks
            // on overlays are dropped.
            for (ZPR_IMAGEDESC_S& d : more) d.primary = 0;
            images.insert(images.end(), more.begin(), more.end());
        }
    }

    const ZprBandLimit limit(rq.profilePath);
    const bool fax = faxLike(t.dpiX, t.dpiY);
    if (t.dpiX <= 300 || fax) p.bandHeight = limit.lookup(profile.driverName());

    if (GetDeviceCaps(rq.dc, NUMCOLORS) == 2) p.flags |= kTwoColour;
    if ((p.flags & kTwoColour) && t.dpiX < 300 && t.dpiY < 300 && profile.has(kErrorDiffusion)) {
        p.flags |= kDiffuse;
        // Every image at (a whole multiple near) the primary's resolution.
        const int64_t primaryRes = images[primary].xResolution;
        for (ZPR_IMAGEDESC_S& d : images) {
            if (d.xResolution > primaryRes) continue;
            // The nearest whole multiple, at least 1 since finer images were skipped: 75 dpi under
            // a 150 dpi primary gives (150 + 37) / 75 = 2. The primary itself gets 1, so the
            // region checked above still fits it.
            const int64_t k = (primaryRes + d.xResolution / 2) / d.xResolution;
            // All six values grow together, which keeps the image's place and size in inches.
            for (int32_t* v : {&d.width, &d.height, &d.x, &d.y, &d.xResolution, &d.yResolution}) {
                const int64_t scaled = int64_t(*v) * k;
                if (scaled > INT32_MAX) return ZPR_ERR_BADARG;
                *v = int32_t(scaled);
            }
        }
    }
    // A fax-like device without a limit of its own takes the default height.
    if (fax && p.bandHeight == 0) p.bandHeight = limit.bandSize();

    // Scale: the device's dpi per the primary's, on the axis where it is smaller.
    const ZPR_IMAGEDESC_S& prim = images[primary];
    const int64_t regionW = hasRegion ? r.right - r.left : prim.width;
    const int64_t regionH = hasRegion ? r.bottom - r.top : prim.height;
    // Compares dpiX / xResolution with dpiY / yResolution by cross products. A 300 dpi primary on
    // 600 x 300 dpi takes the y axis, scale 1.
    if (int64_t(t.dpiX) * prim.yResolution < int64_t(t.dpiY) * prim.xResolution)
        p.scale = ZprFraction(t.dpiX, prim.xResolution);
    else
        p.scale = ZprFraction(t.dpiY, prim.yResolution);
    if (rq.scale > 0) {
        p.scale = ZprFraction(p.scale.num * rq.scale, p.scale.den * 100);
    } else {
        int64_t areaW = 0, areaH = 0;
        printableArea(rq.infoDc, &areaW, &areaH);
        if (areaW <= 0 || areaH <= 0) return ZPR_ERR_BADARG;
        const ZprFraction fit = areaW * regionH < areaH * regionW ? ZprFraction(areaW, regionW)
                                                                  : ZprFraction(areaH, regionH);
        // The fit can shrink but not enlarge: 50 x 40 pixels on an area of 25 x 100 give 25/50,
        // which replaces a scale of 1, while a fit of 4 would not.
        if (!greater(fit, p.scale)) p.scale = fit;
    }

    // The primary first, opaquely, when binary output is opaque.
    if (opaqueBinary && layered) {
        p.resolution = ZprFraction();
        p.rop = SRCCOPY;
        if (int32_t e = printImage(images[primary], t, p)) return e;
    }
    if (opaqueBinary && opaqueColor && layered) p.flags |= kWithPrimary;
    if (opaqueBinary && layered && !opaqueColor) p.rop = SRCAND;

    for (size_t i = 0; i < images.size(); ++i) {
        if (i == primary && layered) continue;
        p.resolution = ZprFraction(images[primary].xResolution, images[i].xResolution);
        if (int32_t e = printImage(images[i], t, p)) return e;
        // Without opaque colour output the next image must not wipe out this one, so from here on
        // images are ANDed.
        if (!opaqueColor) p.rop = SRCAND;
    }

    const double scale = p.scale.value();
    const LONG left = hasRegion ? r.left : 0, top = hasRegion ? r.top : 0;
    const LONG right = LONG(left + regionW), bottom = LONG(top + regionH);
    if (rq.page != nullptr && opaquePat && !opaqueColor) {
        if (int32_t e = rq.page(rq.dc, scale, left, top, right, bottom, 2)) return e;
    }

    if (opaqueColor) {
        if (rq.compose == nullptr) return ZPR_ERR_CALLBACK;
        p.flags |= kComposing;
        if (int32_t e = composeOverlaps(images, primary, t, p, rq.compose)) return e;
    }

    // White is all ones, so ANDing the primary last leaves the pictures visible under its white
    // pixels and puts its black on top.
    if (!opaqueBinary && layered) {
        p.rop = SRCAND;
        p.resolution = ZprFraction();
        p.flags &= ~kWithPrimary;
        if (int32_t e = printImage(images[primary], t, p)) return e;
    }

    if (rq.page != nullptr && !opaquePat) return rq.page(rq.dc, scale, left, top, right, bottom, 1);
    return ZPR_OK;
}

int32_t printInfo(int32_t flag, HDC ic, const ZPR_IMAGEDESC_S* image, int32_t scale, int32_t* size,
                  uint8_t* fits) {
    if (flag == 0 || !ic || image == nullptr || size == nullptr) return ZPR_ERR_BADARG;
    if (scale == 0) {
        size[0] = image->width;
        size[1] = image->height;
        return ZPR_OK;
    }
    const int dpiX = GetDeviceCaps(ic, LOGPIXELSX), dpiY = GetDeviceCaps(ic, LOGPIXELSY);
    if (dpiX <= 0 || dpiY <= 0) return ZPR_ERR_BADARG;
    int64_t areaW = 0, areaH = 0;
    printableArea(ic, &areaW, &areaH);
    // Adding 0.5 before the cast rounds to the nearest pixel.
    size[0] = int32_t(double(image->xResolution) / dpiX * double(areaW) * 100.0 / scale + 0.5);
    size[1] = int32_t(double(image->yResolution) / dpiY * double(areaH) * 100.0 / scale + 0.5);
    if (fits != nullptr) *fits = 1;
    return ZPR_OK;
}

}  // namespace

}  // namespace zpr

extern "C" {

int32_t ZPR_Print(int32_t flag, win::HDC dc, win::HDC infoDc, ZPR_IMAGELIST_S* list, int32_t left,
                  int32_t top, int32_t right, int32_t bottom, const char* device, int32_t scale,
                  ZPR_IMAGEFUNC image, ZPR_COMPOSEFUNC compose, ZPR_NULLFUNC page,
                  ZPR_OVERLAYFUNC overlay, ZPR_ABORTFUNC abort, const char* profilePath) {
    try {
        return zpr::printPage({flag,
                               dc,
                               infoDc,
                               list,
                               {left, top, right, bottom},
                               device,
                               scale,
                               image,
                               compose,
                               page,
                               overlay,
                               abort,
                               profilePath});
    } catch (...) {
        // No exception may cross the C interface. A failed allocation and any other exception get
        // the same answer.
        return ZPR_ERR_NOMEMORY;
    }
}

int32_t ZPR_PrintInfo(int32_t flag, win::HDC infoDc, const ZPR_IMAGEDESC_S* image, int32_t scale,
                      int32_t* size, uint8_t* fits) {
    return zpr::printInfo(flag, infoDc, image, scale, size, fits);
}
}
