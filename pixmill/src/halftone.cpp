// Halftone and picture regions: the detector on bilevel pages, the picture
// mask of grey pages with its rectangles and components, and the line
// pieces between crossings. Whole-image operations only, all at reduced
// scale where the work is heavy.
#include <pixmill/ccs.h>
#include <pixmill/cut.h>
#include <pixmill/expand.h>
#include <pixmill/fill.h>
#include <pixmill/halftone.h>
#include <pixmill/imginfo.h>
#include <pixmill/logicops.h>
#include <pixmill/morph.h>
#include <pixmill/progress.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>
#include <pixmill/reduce.h>
#include <pixmill/strel.h>
#include <pixmill/thrshold.h>

#include <algorithm>

#include "analysis_internal.h"
#include "pxm_internal.h"

namespace {

// Finds halftones and pictures on a page and returns them as a mask, rectangles or separate
// component images. The detector grows a coarse seed inside a reduced bilevel page, cleans the
// result and fills its holes. For grey pages it runs at two darkness limits; the second mask gains
// dense line grids, loses text, rims and white gutters, and keeps only what touches the first.
// Finding nothing is a success with an empty mask, so callers must test the mask as well as the
// error.
constexpr char kSrcFile[] = "halftone";

using pxm::OwnedImage;

// Standard elements.
enum : int32_t {
    kHLine5 = 7,
    kVLine5 = 8,
    kVLine10 = 18,
    kHLine20 = 25,
    kVLine20 = 26,
    kHLine50 = 37,
    kVLine50 = 38,
    kSquare2 = 40,
    kSpeck1 = 46,
    kSpeck2 = 47,
};

// Loads standard element id into the context and fetches it.
PxmError stdStrel(PxmContext* ctx, int32_t id, PxmStrel** out) {
    *out = nullptr;
    PxmError err = pxmLoadStdStrel(ctx, id);
    if (!err) err = pxmGetStdStrel(ctx, id, out);
    return err;
}

// Leaves the enclosing function when the progress callback answers non-zero, so that function
// needs ctx in scope and must return PxmError. Anything allocated has to sit in an owner before a
// poll, or a stop leaks it.
#define POLL()                                                                   \
    do {                                                                         \
        if (int32_t answer_ = ZiReportProgress()) return PXM_FAIL(ctx, answer_); \
    } while (0)

// Empty when nothing is set (or the image has no pixels).
PxmError isEmpty(PxmContext* ctx, const pixr* img, bool* empty) {
    if (img->width < 1 || img->height < 1) {
        *empty = true;
        return PXM_OK;
    }
    int32_t e = 0;
    // On failure *empty comes out false, so callers look at the error first.
    PxmError err = pxmIsImageEmpty(ctx, img, &e);
    *empty = e != 0;
    return err;
}

// The detector. *rects and *mask stay empty when nothing is found.
PxmError detect(PxmContext* ctx, pixr* page, int32_t r, int32_t lineSize, int32_t rankLevel,
                int32_t minWidth, int32_t minHeight, PxmRect** rects, OwnedImage& mask) {
    const pixr* p = nullptr;
    PxmError err = pxm::checkImage(ctx, page, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ONE_PLANE,
                                   PXM_ACCEPT_BORDER_32, &p);
    if (err) return PXM_FAIL(ctx, err);
    if (page->attribute != 0) return PXM_FAIL(ctx, PXM_ERR_SOURCE_ATTRIBUTE);
    // r is the reduction of the working image. It also fixes the seed cascade below, which has
    // settings for these three values only.
    if (r != 1 && r != 2 && r != 4) return PXM_FAIL(ctx, PXM_ERR_MODE);
    if (lineSize < 0 || rankLevel < 1 || rankLevel > 4) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    PxmStrel *h5 = nullptr, *v5 = nullptr, *sq2 = nullptr, *speck1 = nullptr, *speck2 = nullptr;
    err = stdStrel(ctx, kHLine5, &h5);
    if (!err) err = stdStrel(ctx, kVLine5, &v5);
    if (!err) err = stdStrel(ctx, kSquare2, &sq2);
    if (!err) err = stdStrel(ctx, kSpeck1, &speck1);
    if (!err) err = stdStrel(ctx, kSpeck2, &speck2);
    if (err) return PXM_FAIL(ctx, err);
    POLL();

    // Coarse seed at 1/(4r), opened by short lines, enlarged to 1/r.
    OwnedImage seed(ctx), small(ctx);
    // Each non-zero level halves the scale: two levels give 1/4 for r = 1, three give 1/8 for r =
    // 2 and four give 1/16 for r = 4. Enlarging by 4 then lands on 1/r.
    if (r == 1)
        err = pxmReduceRankCascade(ctx, page, 1, 4, 0, 0, small.out());
    else if (r == 2)
        err = pxmReduceRankCascade(ctx, page, 1, 1, 4, 0, small.out());
    else
        err = pxmReduceRankCascade(ctx, page, 1, 1, 4, 4, small.out());
    if (err) return PXM_FAIL(ctx, err);
    // A page smaller than the seed's scale has none.
    if (small.get()->width < 1 || small.get()->height < 1) return PXM_OK;
    pixr* s = small.get();
    // Passing &s while s is already set writes the result back into the same image, so small goes
    // on owning it. The same idiom is used for the other in-place steps below.
    err = pxmOpen(ctx, s, h5, &s);
    if (!err) err = pxmOpen(ctx, s, v5, &s);
    if (!err) err = pxmExpand(ctx, s, 4, seed.out());
    if (err) return PXM_FAIL(ctx, err);
    small.reset();
    POLL();
    bool empty = false;
    err = isEmpty(ctx, seed.get(), &empty);
    if (err) return PXM_FAIL(ctx, err);
    if (empty) return PXM_OK;

    // Working image at 1/r, cut to the seed's size.
    const int32_t sw = seed.get()->width, sh = seed.get()->height;
    OwnedImage work(ctx);
    if (r == 1) {
        // Copied rather than used directly, because the next steps erase from the working image
        // and the caller's page must stay as it is.
        err = pxmCreateImage(ctx, sw, sh, 1, page->xRes, page->yRes, 32, work.out());
        if (!err) err = pxmCombineBinaryImages(ctx, page, PXM_COMBINE_COPY, work.get());
    } else {
        if (r == 2)
            err = pxmReduceRank1(ctx, page, rankLevel, work.out());
        else
            err = pxmReduceRank2(ctx, page, rankLevel, rankLevel, work.out());
        // The two reductions can round differently: a page 1003 wide at r = 2 gives a seed of 125
        // * 4 = 500 but a working image of 501. The fill needs both at one size.
        if (!err && (work.get()->width != sw || work.get()->height != sh))
            err = pxmCutRect(ctx, 0, 0, sw, sh, work.get());
    }
    if (err) return PXM_FAIL(ctx, err);
    POLL();

    // Thin strokes and rules out.
    if (lineSize > 0) {
        pxm::OwnedStrel across(ctx), down(ctx);
        err = pxmCreateThinHLineStrel(ctx, lineSize, across.out());
        if (!err) err = pxmCreateThinVLineStrel(ctx, lineSize, down.out());
        if (err) return PXM_FAIL(ctx, err);
        // An opening keeps only the places the element fits into, and erasing those removes the
        // lines. The second pass works on what the first has left.
        for (PxmStrel* el : {across.get(), down.get()}) {
            OwnedImage thin(ctx);
            err = pxmOpen(ctx, work.get(), el, thin.out());
            if (!err) err = pxmCombineBinaryImages(ctx, thin.get(), PXM_COMBINE_ERASE, work.get());
            if (err) return PXM_FAIL(ctx, err);
            POLL();
        }
    }

    // The seed grown inside the working image.
    OwnedImage R(ctx);
    // Only parts of the working image that the seed reaches survive, at full working detail; text
    // the seed does not touch drops out here.
    err = pxmSeedFill(ctx, seed.get(), work.get(), 10, R.out());
    if (err) return PXM_FAIL(ctx, err);
    seed.reset();
    work.reset();
    POLL();
    // Tested again because the strokes removed above may have been all that lay under the seed.
    err = isEmpty(ctx, R.get(), &empty);
    if (err) return PXM_FAIL(ctx, err);
    if (empty) return PXM_OK;

    // Specks: single pixels, then 2 x 2 blocks with a clear ring.
    {
        OwnedImage E(ctx);
        err = pxmErode(ctx, R.get(), speck1, E.out());
        if (!err) err = pxmCombineBinaryImages(ctx, E.get(), PXM_COMBINE_ERASE, R.get());
        if (err) return PXM_FAIL(ctx, err);
        POLL();
        E.reset();
        // Runs after the single pixels are gone. The erosion leaves one mark for each matching
        // block, so the mark is dilated back to 2 x 2 before it is erased.
        err = pxmErode(ctx, R.get(), speck2, E.out());
        pixr* e = E.get();
        if (!err) err = pxmDilate(ctx, e, sq2, &e);
        if (!err) err = pxmCombineBinaryImages(ctx, e, PXM_COMBINE_ERASE, R.get());
        if (err) return PXM_FAIL(ctx, err);
        POLL();
    }

    // Holes filled.
    OwnedImage M(ctx);
    // After the outer background is filled and the image inverted, only the enclosed holes are
    // set. OR with R then gives the regions with their holes closed.
    err = pxmFillOuterBackground(ctx, R.get(), 1, M.out());
    pixr* m = M.get();
    if (!err) err = pxmInvertImage(ctx, m, &m);
    if (err) return PXM_FAIL(ctx, err);
    POLL();
    err = pxmCombineBinaryImages(ctx, R.get(), PXM_COMBINE_OR, m);
    if (err) return PXM_FAIL(ctx, err);
    R.reset();
    POLL();

    PxmRect* list = nullptr;
    // The minimum sizes apply at the reduced scale, before the rectangles are enlarged: minWidth
    // 50 at r = 4 asks for 200 page pixels.
    err = pxmFindComponentRects(ctx, m, minWidth, minHeight, &list);
    if (err) return PXM_FAIL(ctx, err);
    if (!list) return PXM_OK;
    // Frees the list if a poll stops the work or a later step fails. Clearing head at the end
    // hands the list to the caller.
    struct ListOwner {
        PxmContext* ctx;
        PxmRect* head;
        ~ListOwner() {
            if (head) pxmDestroyRectList(ctx, &head);
        }
    } owner{ctx, list};
    POLL();
    err = pxmTransformRectList(ctx, 0, 0, (float)r, (float)r, list);
    if (err) return PXM_FAIL(ctx, err);
    if (r == 1) {
        mask.swap(M);
    } else {
        // The mask's sides are multiples of 4r, so it can be slightly smaller than the page: 1003
        // wide at r = 2 gives 1000.
        err = pxmExpand(ctx, m, r, mask.out());
        if (err) return PXM_FAIL(ctx, err);
    }
    owner.head = nullptr;
    *rects = list;
    return PXM_OK;
}

// The detector's mask alone.
PxmError detectMask(PxmContext* ctx, pixr* page, int32_t r, int32_t lineSize, int32_t rankLevel,
                    int32_t minWidth, int32_t minHeight, OwnedImage& mask) {
    PxmRect* rects = nullptr;
    PxmError err = detect(ctx, page, r, lineSize, rankLevel, minWidth, minHeight, &rects, mask);
    if (rects) pxmDestroyRectList(ctx, &rects);
    return err;
}

// The picture mask; empty when nothing is found.
PxmError buildMask(PxmContext* ctx, pixr* grey, int32_t dark1, int32_t dark2, int32_t r,
                   int32_t lineSize, int32_t rankLevel, int32_t minWidth, int32_t minHeight,
                   int32_t growLevel, OwnedImage& result) {
    uint32_t xRes = 0, yRes = 0;
    PxmError err = pxmGetResolution(ctx, grey, &xRes, &yRes);
    if (err) return PXM_FAIL(ctx, err);
    if (growLevel < 0 || growLevel > 4) return PXM_FAIL(ctx, PXM_ERR_RECT_OUTSIDE);
    // Horizontal and vertical element for each growLevel. Level 0 repeats the pair of level 1
    // merely to have something to load; its dilation is skipped at the end.
    static const int32_t growIds[5][2] = {{3, 4}, {3, 4}, {7, 8}, {11, 12}, {15, 16}};
    PxmStrel *v10 = nullptr, *h20 = nullptr, *v20 = nullptr, *h50 = nullptr, *v50 = nullptr;
    PxmStrel *growH = nullptr, *growV = nullptr;
    err = stdStrel(ctx, kVLine10, &v10);
    if (!err) err = stdStrel(ctx, kHLine20, &h20);
    if (!err) err = stdStrel(ctx, kVLine20, &v20);
    if (!err) err = stdStrel(ctx, kHLine50, &h50);
    if (!err) err = stdStrel(ctx, kVLine50, &v50);
    if (!err) err = stdStrel(ctx, growIds[growLevel][0], &growH);
    if (!err) err = stdStrel(ctx, growIds[growLevel][1], &growV);
    if (err) return PXM_FAIL(ctx, err);

    // First darkness limit: text lines, text frames and the first regions.
    OwnedImage B1(ctx), text(ctx), frames(ctx), M1(ctx);
    err = pxmThresholdImage(ctx, grey, 0, dark1, PXM_THRESH_INSIDE, B1.out());
    if (!err) err = pxmMarkTextLines(ctx, B1.get(), text.out());
    if (err) return PXM_FAIL(ctx, err);
    {
        OwnedImage rest(ctx);
        // Frames are looked for with the text lines taken out, on a copy because B1 is needed
        // whole for the detector, the line grids and the gutters.
        err = pxmDuplicateImage(ctx, B1.get(), rest.out());
        if (!err) err = pxmCombineBinaryImages(ctx, text.get(), PXM_COMBINE_ERASE, rest.get());
        if (!err) err = pxmMarkTextFrames(ctx, rest.get(), frames.out());
        if (err) return PXM_FAIL(ctx, err);
    }
    pixr* t = text.get();
    // Closes vertical gaps in the text mask. This comes after the erasure above, which uses the
    // marks as found.
    err = pxmClose(ctx, t, v10, &t);
    if (!err) err = detectMask(ctx, B1.get(), r, lineSize, rankLevel, minWidth, minHeight, M1);
    if (err) return PXM_FAIL(ctx, err);
    // Both limits must yield something. If either detector pass finds nothing, result stays empty
    // and the call still succeeds.
    if (!M1) return PXM_OK;

    // Second darkness limit.
    OwnedImage M2(ctx);
    {
        OwnedImage B2(ctx);
        err = pxmThresholdImage(ctx, grey, 0, dark2, PXM_THRESH_INSIDE, B2.out());
        if (!err) err = detectMask(ctx, B2.get(), r, lineSize, rankLevel, minWidth, minHeight, M2);
        if (err) return PXM_FAIL(ctx, err);
        if (!M2) return PXM_OK;
    }
    pixr* m2 = M2.get();

    // Line grids at half scale: dense line clusters touching the first
    // regions join them.
    {
        OwnedImage H(ctx), V(ctx), H2(ctx), seed(ctx), grown(ctx);
        err = pxmReduceRank1(ctx, B1.get(), 1, H.out());
        pixr* h = H.get();
        // The vertical lines are taken first, because the horizontal opening then overwrites h.
        if (!err) err = pxmOpen(ctx, h, v20, V.out());
        if (!err) err = pxmOpen(ctx, h, h20, &h);
        if (!err) err = pxmFindBoundedSegments(ctx, h, V.get(), &h);
        if (err) return PXM_FAIL(ctx, err);
        V.reset();
        PxmRect* list = nullptr;
        // Half scale, so this means at least 60 x 60 page pixels.
        err = pxmFindComponentRects(ctx, h, 30, 30, &list);
        if (err) return PXM_FAIL(ctx, err);
        // Drops clusters whose set pixels cover less than a fifth of their box: 900 pixels in a
        // 100 x 50 box give 4500 < 5000, so the box is cleared. The list is freed after the loop
        // whether or not a step failed.
        for (PxmRect* c = list; c && !err; c = c->next)
            if ((int64_t)c->user[0] * 5 < (int64_t)c->width * c->height)
                err = pxmImageRasterop(ctx, 0, 0, nullptr, PXM_ROP_CLEAR, c->x, c->y, c->width,
                                       c->height, h);
        pxmDestroyRectList(ctx, &list);
        if (!err) err = pxmExpand(ctx, h, 2, H2.out());
        if (err) return PXM_FAIL(ctx, err);
        H.reset();
        // M1 is copied onto an image shaped like H2, so that seed and grid match in size for the
        // fill.
        err = pxmCreateImageLike(ctx, H2.get(), seed.out());
        if (!err) err = pxmCombineBinaryImages(ctx, M1.get(), PXM_COMBINE_COPY, seed.get());
        if (!err) err = pxmSeedFill(ctx, seed.get(), H2.get(), 10, grown.out());
        if (!err) err = pxmCombineBinaryImages(ctx, grown.get(), PXM_COMBINE_OR, m2);
        if (err) return PXM_FAIL(ctx, err);
    }

    // Text lines and text frames out.
    err = pxmCombineBinaryImages(ctx, text.get(), PXM_COMBINE_ERASE, m2);
    if (!err) err = pxmCombineBinaryImages(ctx, frames.get(), PXM_COMBINE_ERASE, m2);
    if (err) return PXM_FAIL(ctx, err);
    text.reset();
    frames.reset();

    // Rims round large white holes trimmed.
    {
        OwnedImage holes(ctx);
        err = pxmFillOuterBackground(ctx, m2, 10, holes.out());
        pixr* o = holes.get();
        if (!err) err = pxmInvertImage(ctx, o, &o);
        // The openings keep only holes with room for the elements. The dilations then push those
        // holes outward over their surroundings, and since a hole has no set pixels in m2, it is
        // this overlap that trims the rim.
        if (!err) err = pxmOpen(ctx, o, v20, &o);
        if (!err) err = pxmOpen(ctx, o, h50, &o);
        if (!err) err = pxmDilate(ctx, o, h50, &o);
        if (!err) err = pxmDilate(ctx, o, v20, &o);
        if (!err) err = pxmCombineBinaryImages(ctx, o, PXM_COMBINE_ERASE, m2);
        if (err) return PXM_FAIL(ctx, err);
    }

    // White gutters at quarter scale.
    {
        OwnedImage Q(ctx), Qh(ctx), Q4(ctx);
        err = pxmReduceRank2(ctx, B1.get(), 1, 2, Q.out());
        pixr* q = Q.get();
        if (!err) err = pxmInvertImage(ctx, q, &q);
        // White runs are sought by opening the inverted page, horizontally into Qh first because
        // the vertical opening overwrites q. At this scale each pixel of a run stands for four on
        // the page.
        if (!err) err = pxmOpen(ctx, q, h50, Qh.out());
        if (!err) err = pxmOpen(ctx, q, v50, &q);
        pixr* qh = Qh.get();
        // Only stretches between crossing white runs are erased, so loose ends that run on past a
        // crossing do not cut into a picture.
        if (!err) err = pxmFindBoundedSegments(ctx, qh, q, &qh);
        if (!err) err = pxmExpand(ctx, qh, 4, Q4.out());
        if (!err) err = pxmCombineBinaryImages(ctx, Q4.get(), PXM_COMBINE_ERASE, m2);
        if (err) return PXM_FAIL(ctx, err);
    }
    B1.reset();

    // Second-pass areas that touch a first-pass region, on a page-sized mask.
    OwnedImage out(ctx);
    {
        OwnedImage kept(ctx);
        // M1 is the seed here: an area found only at the second limit and touching nothing in M1
        // is dropped, while one that touches it is kept whole.
        err = pxmSeedFill(ctx, M1.get(), m2, 10, kept.out());
        if (!err)
            err = pxmCreateImage(ctx, grey->width, grey->height, 1, xRes, yRes, 32, out.out());
        if (!err) err = pxmCombineBinaryImages(ctx, kept.get(), PXM_COMBINE_COPY, out.get());
        if (err) return PXM_FAIL(ctx, err);
    }
    M1.reset();
    M2.reset();
    pixr* o = out.get();

    // Holes of the result: filled, unless they cover most of the page.
    {
        OwnedImage holes(ctx);
        err = pxmFillOuterBackground(ctx, o, 10, holes.out());
        pixr* hl = holes.get();
        if (!err) err = pxmInvertImage(ctx, hl, &hl);
        PxmRect* list = nullptr;
        if (!err) err = pxmFindComponentRects(ctx, hl, 50, 30, &list);
        if (err) return PXM_FAIL(ctx, err);
        const int64_t W = o->width, Hh = o->height;
        // P sums the hole pixels and A the hole boxes. left and right track the outermost box
        // edges, each moved inward by 1/64 of the box width: x = 64, width = 640 gives 74 and 694.
        int64_t P = 0, A = 0, left = W + 10, right = 0;
        for (PxmRect* c = list; c; c = c->next) {
            P += (int64_t)c->user[0];
            A += (int64_t)c->width * c->height;
            left = std::min<int64_t>(left, c->x + c->width / 64);
            right = std::max<int64_t>(right, (int64_t)c->x + c->width - c->width / 64);
        }
        pxmDestroyRectList(ctx, &list);
        // On a 1000 x 1000 page the holes stay open only when their boxes total at least 666666
        // and their pixels at least 500000. Filling would then make most of the page a picture, so
        // two full-height columns are cleared instead, cutting a surrounding frame into separate
        // pieces.
        if (A < W * Hh * 2 / 3 || P < W * Hh / 2) {
            err = pxmCombineBinaryImages(ctx, hl, PXM_COMBINE_OR, o);
        } else {
            err = pxmImageRasterop(ctx, 0, 0, nullptr, PXM_ROP_CLEAR, (int32_t)left, 0, 1,
                                   o->height, o);
            if (!err)
                err = pxmImageRasterop(ctx, 0, 0, nullptr, PXM_ROP_CLEAR, (int32_t)right, 0, 1,
                                       o->height, o);
        }
        if (err) return PXM_FAIL(ctx, err);
    }

    if (growLevel > 0) {
        // Across, then down, which together grow each region by a rectangle.
        err = pxmDilate(ctx, o, growH, &o);
        if (!err) err = pxmDilate(ctx, o, growV, &o);
        if (err) return PXM_FAIL(ctx, err);
    }
    result.swap(out);
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmFindHalftoneRegions(PxmContext* ctx, pixr* page, int32_t reduction, int32_t lineSize,
                                int32_t rankLevel, int32_t minWidth, int32_t minHeight,
                                PxmRect** rectsOut, pixr** maskOut) {
    // Cleared before any check, so the caller sees a null list on failure too. *maskOut is written
    // only on success.
    if (rectsOut) *rectsOut = nullptr;
    if (!page) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmRect* rects = nullptr;
    OwnedImage mask(ctx);
    PxmError err =
        detect(ctx, page, reduction, lineSize, rankLevel, minWidth, minHeight, &rects, mask);
    if (err) return PXM_FAIL(ctx, err);
    if (rectsOut)
        *rectsOut = rects;
    else if (rects)
        pxmDestroyRectList(ctx, &rects);
    if (maskOut) *maskOut = mask.release();
    return PXM_OK;
}

PxmError pxmBuildPictureMask(PxmContext* ctx, pixr* grey, int32_t darkLimit1, int32_t darkLimit2,
                             int32_t reduction, int32_t lineSize, int32_t rankLevel,
                             int32_t minWidth, int32_t minHeight, int32_t growLevel,
                             pixr** maskOut) {
    // The mask is the only result here, so it is required; the rectangle entry accepts null for
    // either output.
    if (!maskOut) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    OwnedImage mask(ctx);
    PxmError err = buildMask(ctx, grey, darkLimit1, darkLimit2, reduction, lineSize, rankLevel,
                             minWidth, minHeight, growLevel, mask);
    if (err) return PXM_FAIL(ctx, err);
    *maskOut = mask.release();
    return PXM_OK;
}

PxmError pxmFindPictureRects(PxmContext* ctx, pixr* grey, int32_t darkLimit1, int32_t darkLimit2,
                             int32_t reduction, int32_t lineSize, int32_t rankLevel,
                             int32_t minWidth, int32_t minHeight, int32_t growLevel,
                             PxmRect** rectsOut, pixr** maskOut) {
    OwnedImage mask(ctx);
    PxmError err = buildMask(ctx, grey, darkLimit1, darkLimit2, reduction, lineSize, rankLevel,
                             minWidth, minHeight, growLevel, mask);
    if (err) return PXM_FAIL(ctx, err);
    PxmRect* list = nullptr;
    if (mask) {
        // The mask is at page scale now, so the minimum sizes count in page pixels, unlike in the
        // detector, which applies the same numbers at 1/r.
        err = pxmFindComponentRects(ctx, mask.get(), minWidth, minHeight, &list);
        for (PxmRect* c = list; c && !err; c = c->next) {
            int32_t solid = 0;
            // A component that passes the solidity test becomes its full box, so mask and
            // rectangle agree. Later components are tested on the mask as already changed.
            err = pxmIsRegionSolid(ctx, mask.get(), c, 85, &solid);
            if (!err && solid)
                err = pxmImageRasterop(ctx, 0, 0, nullptr, PXM_ROP_SET, c->x, c->y, c->width,
                                       c->height, mask.get());
        }
        if (err) {
            pxmDestroyRectList(ctx, &list);
            return PXM_FAIL(ctx, err);
        }
    }
    if (rectsOut)
        *rectsOut = list;
    else
        pxmDestroyRectList(ctx, &list);
    if (maskOut) *maskOut = mask.release();
    return PXM_OK;
}

PxmError pxmFindPictureComponents(PxmContext* ctx, pixr* grey, int32_t darkLimit1,
                                  int32_t darkLimit2, int32_t reduction, int32_t lineSize,
                                  int32_t rankLevel, int32_t minWidth, int32_t minHeight,
                                  int32_t growLevel, PxmPictureComponent** arrayOut,
                                  int32_t* countOut) {
    if (!arrayOut || !countOut) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    OwnedImage mask(ctx);
    PxmError err = buildMask(ctx, grey, darkLimit1, darkLimit2, reduction, lineSize, rankLevel,
                             minWidth, minHeight, growLevel, mask);
    if (err) return PXM_FAIL(ctx, err);
    PxmComponent* comps = nullptr;
    if (mask) {
        err = pxmCollectComponents(ctx, mask.get(), minWidth, minHeight, PXM_CONNECT_8, &comps);
        if (err) return PXM_FAIL(ctx, err);
    }
    // Holds the address of comps and frees the components on every way out, since the results are
    // separate images.
    struct CompsOwner {
        PxmComponent** head;
        ~CompsOwner() { pxmFreeComponentList(head); }
    } compsOwner{&comps};
    int32_t count = 0;
    for (const PxmComponent* c = comps; c; c = c->next) ++count;
    if (count == 0) {
        *arrayOut = nullptr;
        *countOut = 0;
        return PXM_OK;
    }
    PxmPictureComponent* array = pxm::newRecord<PxmPictureComponent>(ctx, (size_t)count);
    if (!array) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    int32_t made = 0;
    for (const PxmComponent* c = comps; c && !err; c = c->next, ++made) {
        PxmPictureComponent& pc = array[made];
        // Component coordinates include the 32-pixel border, page coordinates do not: c->x = 132
        // is page column 100.
        pc.x = c->x - 32;
        pc.y = c->y - 32;
        err = pxmCreateImage(ctx, c->width, c->height, 1, grey->xRes, grey->yRes, 32, &pc.image);
        if (err) break;
        // The offset moves the component to the first pixel inside the new image's border: 132 +
        // (32 - 132) = 32.
        err = pxmDrawComponent(ctx, c, 32 - c->x, 32 - c->y, pc.image);
        int32_t solid = 0;
        if (!err) err = pxmIsRegionSolid(ctx, pc.image, nullptr, 85, &solid);
        if (!err && solid)
            err = pxmImageRasterop(ctx, 0, 0, nullptr, PXM_ROP_SET, 0, 0, c->width, c->height,
                                   pc.image);
    }
    if (err) {
        // Passes the full count though later entries may not have been reached, so it relies on
        // newRecord giving entries whose image is null.
        pxmFreePictureComponents(ctx, &array, count);
        return PXM_FAIL(ctx, err);
    }
    *arrayOut = array;
    *countOut = count;
    return PXM_OK;
}

PxmError pxmFreePictureComponents(PxmContext* ctx, PxmPictureComponent** array, int32_t count) {
    if (!array) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // A null array is accepted even without a context, and the pointer is cleared below, so a
    // second call does nothing.
    if (!*array) return PXM_OK;
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    // count must be the number returned with the array; with a smaller one the remaining images
    // are never destroyed.
    for (int32_t i = 0; i < count; ++i) pxmDestroyImage(ctx, &(*array)[i].image);
    pxm::freeRecord(ctx, *array);
    *array = nullptr;
    return PXM_OK;
}

PxmError pxmFindBoundedSegments(PxmContext* ctx, pixr* horizontalLines, pixr* verticalLines,
                                pixr** output) {
    if (!horizontalLines || !verticalLines || !output) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* A = horizontalLines;
    pixr* B = verticalLines;
    OwnedImage s1(ctx), s1b(ctx), s2(ctx), s2b(ctx);
    // Spreads the crossings both ways along the horizontal lines and keeps the overlap. For a line
    // from 10 to 90 crossed at 20 and 70, one spread covers 10 to 70 and the other 20 to 90,
    // leaving 20 to 70. The columns are treated alike with the roles exchanged.
    PxmError err = pxmFillRowRuns(ctx, B, A, PXM_SPREAD_BACKWARD, s1.out());
    if (!err) err = pxmFillRowRuns(ctx, B, A, PXM_SPREAD_FORWARD, s1b.out());
    if (!err) err = pxmCombineBinaryImages(ctx, s1b.get(), PXM_COMBINE_AND, s1.get());
    if (!err) err = pxmFillColumnRuns(ctx, A, B, PXM_SPREAD_BACKWARD, s2.out());
    if (!err) err = pxmFillColumnRuns(ctx, A, B, PXM_SPREAD_FORWARD, s2b.out());
    if (!err) err = pxmCombineBinaryImages(ctx, s2b.get(), PXM_COMBINE_AND, s2.get());
    if (!err) err = pxmCombineBinaryImages(ctx, s2.get(), PXM_COMBINE_OR, s1.get());
    // Both inputs have been read in full by now, so *output may be one of them, as buildMask does
    // with h. With a null *output the caller receives a new image instead.
    if (!err && *output) err = pxmCombineBinaryImages(ctx, s1.get(), PXM_COMBINE_COPY, *output);
    if (err) return PXM_FAIL(ctx, err);
    if (!*output) *output = s1.release();
    return PXM_OK;
}

}  // extern "C"
