// Orientation of the text of a bilevel page: the direction of its lines
// from the growth of closings, the side from the ink at the ends of the
// strokes.
#include <pixmill/imginfo.h>
#include <pixmill/logicops.h>
#include <pixmill/morph.h>
#include <pixmill/progress.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>
#include <pixmill/reduce.h>
#include <pixmill/strel.h>

#include <algorithm>

#include "pxm_internal.h"

namespace {

constexpr char kSrcFile[] = "imginfo";

constexpr int32_t kSolid = 43;
constexpr int32_t kHorizontal[4] = {3, 7, 11, 15};  // lines of 3, 5, 7, 9
constexpr int32_t kVertical[4] = {4, 8, 12, 16};

struct Images {
    PxmContext* ctx;
    pixr* work = nullptr;
    pixr* scratch = nullptr;
    pixr* strokes = nullptr;
    pixr* rims = nullptr;
    ~Images() {
        for (pixr** p : {&work, &scratch, &strokes, &rims})
            if (*p) pxmDestroyImage(ctx, p);
    }
};

PxmError poll() {
    return (PxmError)ZiReportProgress();
}

// Ink of a AND b, through scratch.
PxmError inkOfBoth(PxmContext* ctx, const pixr* a, const pixr* b, pixr* scratch, uint64_t* n) {
    PxmError err = pxmCombineBinaryImages(ctx, a, PXM_COMBINE_COPY, scratch);
    if (!err) err = pxmCombineBinaryImages(ctx, b, PXM_COMBINE_AND, scratch);
    if (!err) err = pxmCountSetPixels(ctx, scratch, n);
    return err;
}

// Closings by growing lines until the ink grows by a fifth: the number of
// closings and the last count.
PxmError growth(PxmContext* ctx, pixr* work, pixr*& scratch, PxmStrel* const* lines, uint64_t n0,
                int32_t* level, uint64_t* count) {
    int32_t k = 0;
    uint64_t c = 0;
    do {
        PxmError err = pxmClose(ctx, work, lines[k], &scratch);
        if (!err) err = pxmCountSetPixels(ctx, scratch, &c);
        if (err) return err;
        ++k;
    } while ((double)c < 1.2 * (double)n0 && k < 4);
    *level = k;
    *count = c;
    return PXM_OK;
}

// The shared steps: the working image and whether its text runs
// horizontally.
PxmError prepare(PxmContext* ctx, const pixr* page, Images& im, PxmStrel** h, PxmStrel** v,
                 bool* horizontal) {
    const pixr* p = nullptr;
    PxmError err = pxm::checkImage(ctx, page, PXM_ACCEPT_DEPTH_1,
                                   PXM_ACCEPT_ONE_PLANE | PXM_ACCEPT_THREE_PLANES,
                                   PXM_ACCEPT_BORDER_32, &p);
    if (err) return err;
    if (page->attribute != 0) return PXM_ERR_ATTRIBUTE;
    PxmStrel* solid = nullptr;
    err = pxmLoadStdStrel(ctx, kSolid);
    if (!err) err = pxmGetStdStrel(ctx, kSolid, &solid);
    for (int32_t k = 0; k < 4 && !err; ++k) {
        h[k] = v[k] = nullptr;
        err = pxmLoadStdStrel(ctx, kHorizontal[k]);
        if (!err) err = pxmGetStdStrel(ctx, kHorizontal[k], &h[k]);
        if (!err) err = pxmLoadStdStrel(ctx, kVertical[k]);
        if (!err) err = pxmGetStdStrel(ctx, kVertical[k], &v[k]);
    }
    if (err) return err;
    const int32_t dpi = (int32_t)((std::max(p->xRes, p->yRes) + 0x8000u) >> 16);
    pixr* source = const_cast<pixr*>(p);
    if (dpi < 101) err = pxmDuplicateImage(ctx, source, &im.work);
    else err = pxmReduceRankCascade(ctx, source, 2, 0, 0, 0, &im.work);
    // Solid areas go.
    if (!err) err = pxmOpen(ctx, im.work, solid, &im.scratch);
    if (!err) err = pxmCombineBinaryImages(ctx, im.scratch, PXM_COMBINE_ERASE, im.work);
    uint64_t n0 = 0;
    if (!err) err = pxmCountSetPixels(ctx, im.work, &n0);
    if (err) return err;
    if ((err = poll())) return err;
    int32_t hLevel = 0, vLevel = 0;
    uint64_t ch = 0, cv = 0;
    err = growth(ctx, im.work, im.scratch, h, n0, &hLevel, &ch);
    if (err) return err;
    if ((err = poll())) return err;
    err = growth(ctx, im.work, im.scratch, v, n0, &vLevel, &cv);
    if (err) return err;
    if ((err = poll())) return err;
    *horizontal = hLevel < vLevel || (hLevel == vLevel && (int64_t)(cv - n0) < (int64_t)(ch - n0));
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmDetectLandscape(PxmContext* ctx, const pixr* page, uint32_t* angle) {
    if (!angle) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    Images im{ctx};
    PxmStrel *h[4], *v[4];
    bool horizontal = false;
    const PxmError err = prepare(ctx, page, im, h, v, &horizontal);
    if (err) return PXM_FAIL(ctx, err);
    *angle = horizontal ? 0 : 90;
    return PXM_OK;
}

PxmError pxmDetectTextOrientation(PxmContext* ctx, const pixr* page, uint32_t* angle) {
    if (!angle) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    Images im{ctx};
    PxmStrel *h[4], *v[4];
    bool horizontal = false;
    PxmError err = prepare(ctx, page, im, h, v, &horizontal);
    if (err) return PXM_FAIL(ctx, err);
    const int32_t wd = im.work->width, hd = im.work->height;
    if ((err = poll())) return PXM_FAIL(ctx, err);
    // Strokes along the lines, thickened across them; rims are their ends.
    PxmStrel* along = horizontal ? h[1] : v[1];
    PxmStrel* across = horizontal ? v[1] : h[1];
    pixr* opened = nullptr;
    err = pxmOpen(ctx, im.work, along, &opened);
    if (!err) err = pxmDilate(ctx, opened, across, &im.strokes);
    if (opened) pxmDestroyImage(ctx, &opened);
    if (!err) err = poll();
    const int32_t dx = horizontal ? 2 : 0, dy = horizontal ? 0 : 2;
    const int32_t w = wd - dx, hh = hd - dy;
    // First rims: pixels with no stroke two before them.
    uint64_t first = 0, second = 0;
    if (!err) err = pxmDuplicateImage(ctx, im.strokes, &im.rims);
    if (!err && w > 0 && hh > 0)
        err = pxmImageRasterop(ctx, 0, 0, im.strokes, PXM_ROP_ERASE, dx, dy, w, hh, im.rims);
    if (!err) err = inkOfBoth(ctx, im.rims, im.work, im.scratch, &first);
    if (!err) err = poll();
    // Second rims: pixels with no stroke two after them.
    if (!err) err = pxmCombineBinaryImages(ctx, im.strokes, PXM_COMBINE_COPY, im.rims);
    if (!err && w > 0 && hh > 0)
        err = pxmImageRasterop(ctx, dx, dy, im.strokes, PXM_ROP_ERASE, 0, 0, w, hh, im.rims);
    if (!err) err = inkOfBoth(ctx, im.rims, im.work, im.scratch, &second);
    if (err) return PXM_FAIL(ctx, err);
    if (horizontal) *angle = first > second ? 0 : 180;
    else *angle = first > second ? 90 : 270;
    return PXM_OK;
}

}  // extern "C"
