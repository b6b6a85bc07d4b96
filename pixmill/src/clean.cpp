// Clean-up of bilevel pages: pepper, shading and lines, from masks found
// by morphology on reduced copies.
#include <pixmill/ccs.h>
#include <pixmill/clean.h>
#include <pixmill/expand.h>
#include <pixmill/fill.h>
#include <pixmill/logicops.h>
#include <pixmill/morph.h>
#include <pixmill/props.h>
#include <pixmill/reduce.h>
#include <pixmill/runfilt.h>
#include <pixmill/strel.h>

#include <algorithm>

#include "pxm_internal.h"

namespace {

constexpr char kSrcFile[] = "clean";

enum : int32_t {
    kSquare2 = 40,
    kSquare3 = 41,
    kSquare4 = 42,
    kHLine8 = 13,
    kVLine8 = 14,
    kHLine10 = 17,
    kVLine10 = 18
};

// Working images of one call, destroyed when it ends.
class Images {
  public:
    explicit Images(PxmContext* ctx) : ctx_(ctx) {}
    ~Images() {
        for (pixr*& p : held_) pxmDestroyImage(ctx_, &p);
    }
    Images(const Images&) = delete;
    Images& operator=(const Images&) = delete;
    // Hands out the next null entry of held_. There are eight entries and no bounds check, so one
    // object serves at most eight calls. The references stay valid as long as the object, and an
    // image stored through one is destroyed with it.
    pixr*& slot() { return held_[n_++]; }

  private:
    PxmContext* ctx_;
    pixr* held_[8] = {};
    int n_ = 0;
};

// Owned elements made for one call.
class Element {
  public:
    explicit Element(PxmContext* ctx) : ctx_(ctx) {}
    ~Element() {
        if (e_) pxmDestroyStrel(ctx_, &e_);
    }
    // Two copies would destroy the same element twice.
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    // Gives the address for a create call to fill. An element already held is not destroyed here,
    // so reset() has to come before each reuse.
    PxmStrel** out() { return &e_; }
    PxmStrel* get() const { return e_; }
    void reset() {
        if (e_) pxmDestroyStrel(ctx_, &e_);
    }

  private:
    PxmContext* ctx_;
    PxmStrel* e_ = nullptr;
};

// Loads the element before fetching it. Callers here do not destroy the result, unlike elements
// held by Element. On a load failure *out is null.
PxmError standard(PxmContext* ctx, int32_t id, PxmStrel** out) {
    *out = nullptr;
    PxmError err = pxmLoadStdStrel(ctx, id);
    if (!err) err = pxmGetStdStrel(ctx, id, out);
    return err;
}

// What speck removal needs loaded.
PxmError loadSpeckElements(PxmContext* ctx) {
    for (int32_t id : {40, 41, 42, 46, 47, 48, 49})
        if (PxmError err = pxmLoadStdStrel(ctx, id)) return err;
    return PXM_OK;
}

PxmError checkBilevel(PxmContext* ctx, pixr* image) {
    pixr* p = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ONE_PLANE,
                                   PXM_ACCEPT_BORDER_32, &p);
    if (!err && image->attribute != 0) err = PXM_ERR_ATTRIBUTE;
    return err;
}

// Validates image and output and gives the output holding a copy of the
// image (nothing to copy in place).
PxmError prepare(PxmContext* ctx, pixr* image, pixr** out, int32_t* created) {
    if (!image || !out) return PXM_ERR_NULL_POINTER;
    PxmError err = checkBilevel(ctx, image);
    // In place the image is its own output, so there is nothing to create or copy, and *created
    // stays as the caller set it.
    if (err || *out == image) return err;
    if (*out) {
        err = checkBilevel(ctx, *out);
        if (err) return err;
        // An output that shares the buffer under another header would be overwritten while it is
        // still being read as the source.
        if (pxm::sharesBuffer(*out, image)) return PXM_ERR_BAD_ARG;
    }
    int32_t dx = 0, dy = 0;
    err = pxmPrepareOutputLike(ctx, image, out, &dx, &dy, created);
    if (err) return err;
    return pxmCombineBinaryImages(ctx, image, PXM_COMBINE_COPY, *out);
}

// Passed through the scan's user value to pxmMarkLineSeed. Both length limits are inclusive, and
// err keeps the reason when setting a seed fails.
struct SeedMarks {
    PxmContext* ctx;
    pixr* seeds;
    int32_t minLength, maxLength;
    PxmError err;
};

// Marks the seed of every component that is a line by one of its sizes
// (pxmMarkLineSeed). The scan reports buffer coordinates.
int pxmMarkLineSeed(uintptr_t user, int32_t, int32_t, int32_t width, int32_t height, int32_t,
                    int32_t, int32_t seedX, int32_t seedRow) {
    auto* m = reinterpret_cast<SeedMarks*>(user);
    auto outside = [&](int32_t v) { return v < m->minLength || v > m->maxLength; };
    // One side within the limits is enough. With limits 20 to 100, a 60 by 3 component passes by
    // its width and 150 by 30 by its height, while 5 by 8 is passed over without ending the scan.
    if (outside(width) && outside(height)) return 0;
    // Subtracting the 32 of the border turns buffer coordinates into pixel coordinates: seedX 35
    // is column 3.
    m->err = pxmSetPixel(m->ctx, m->seeds, seedX - 32, seedRow - 32, 1);
    return m->err ? 1 : 0;
}

}  // namespace

extern "C" {

// Builds a mask on a reduced copy: nearby dots are closed together, specks dropped and the rest
// grown. Only what holds a horizontal or a vertical line element stays in the mask, which is then
// applied to the full-size output.
PxmError pxmRemovePepper(PxmContext* ctx, pixr* image, uint32_t unused, pixr** out) {
    (void)unused;
    pxm::CreatedOutput made(ctx, out);
    PxmError err = prepare(ctx, image, out, made.flag());
    if (err) return PXM_FAIL(ctx, err);
    Images w(ctx);
    pixr*& r = w.slot();
    pixr*& closed = w.slot();
    pixr*& s = w.slot();
    pixr*& grown = w.slot();
    pixr*& lines = w.slot();
    PxmStrel *square = nullptr, *hline = nullptr, *vline = nullptr;
    // From here the first error skips all later steps and falls through to the one return below,
    // where w destroys the working images.
    err = loadSpeckElements(ctx);
    if (!err) err = standard(ctx, kSquare4, &square);
    if (!err) err = standard(ctx, kHLine8, &hline);
    if (!err) err = standard(ctx, kVLine8, &vline);
    if (!err) err = pxmReduceRank2(ctx, *out, 1, 1, &r);
    if (!err) err = pxmClose(ctx, r, square, &closed);
    if (!err) err = pxmRemoveSpecks(ctx, closed, 2, &s);
    if (!err) err = pxmDilate(ctx, s, square, &grown);
    if (!err) err = pxmOpen(ctx, grown, hline, &lines);
    // Both openings read grown, so neither depends on the other. The reduced copy in r is no
    // longer needed and its slot is reused.
    if (!err) err = pxmOpen(ctx, grown, vline, &r);
    if (!err) err = pxmCombineBinaryImages(ctx, r, PXM_COMBINE_OR, lines);
    if (!err) err = pxmExpandToMatch(ctx, *out, lines, out);
    if (!err) err = pxmRemoveSpecks(ctx, *out, 2, out);
    if (err) return PXM_FAIL(ctx, err);
    // Reached only on success; each failure return leaves without it, so that an output created by
    // this call is not kept.
    made.keep();
    return PXM_OK;
}

// Finds shaded areas, clears them from the output and puts back the thick strokes that lay inside.
// Mode 1 works at full size, while modes 2 and 4 find the areas on a copy reduced by one or two
// levels.
PxmError pxmRemoveShading(PxmContext* ctx, pixr* image, int32_t mode, pixr** out) {
    if (mode != 1 && mode != 2 && mode != 4) return PXM_FAIL(ctx, PXM_ERR_SHADING_MODE);
    pxm::CreatedOutput made(ctx, out);
    PxmError err = prepare(ctx, image, out, made.flag());
    if (err) return PXM_FAIL(ctx, err);
    Images w(ctx);
    pixr*& r = w.slot();
    pixr*& t = w.slot();
    pixr*& strokes = w.slot();
    // The mode also picks the square that a stroke must hold to count as thick; a larger mode asks
    // for a larger square.
    const int32_t qId = mode == 1 ? kSquare2 : mode == 2 ? kSquare3 : kSquare4;
    PxmStrel *sq2 = nullptr, *v10 = nullptr, *h10 = nullptr, *h8 = nullptr, *v8 = nullptr,
             *q = nullptr;
    err = standard(ctx, kSquare2, &sq2);
    if (!err) err = standard(ctx, kVLine10, &v10);
    if (!err) err = standard(ctx, kHLine10, &h10);
    if (!err) err = standard(ctx, kHLine8, &h8);
    if (!err) err = standard(ctx, kVLine8, &v8);
    if (!err) err = standard(ctx, qId, &q);
    if (!err) {
        if (mode == 1) err = pxmDuplicateImage(ctx, image, &t);
        else err = pxmReduceRankCascade(ctx, image, 1, mode == 4 ? 1 : 0, 0, 0, &t);
    }
    // The shaded areas, slightly grown.
    if (!err) err = pxmClose(ctx, t, sq2, &r);
    // An area must hold the vertical element and then, in what is left, the horizontal one, so
    // thin lines in either direction drop out. From here r and t take turns as source and result.
    if (!err) err = pxmOpen(ctx, r, v10, &t);
    if (!err) err = pxmOpen(ctx, t, h10, &r);
    if (!err) err = pxmDilate(ctx, r, h8, &t);
    if (!err) err = pxmDilate(ctx, t, v8, &r);
    // The thick strokes inside them.
    if (!err) err = pxmOpen(ctx, image, q, &strokes);
    if (!err) {
        // The mask has the image's size only in mode 1, where a plain AND will do. Otherwise it is
        // still reduced and has to be expanded to the strokes.
        if (mode == 1) err = pxmCombineBinaryImages(ctx, r, PXM_COMBINE_AND, strokes);
        else err = pxmExpandToMatch(ctx, strokes, r, &strokes);
    }
    // r now selects what lies outside the shading. The strokes must have been masked before this,
    // and taken from image before *out changes, since the two can be the same image.
    if (!err) err = pxmInvertImage(ctx, r, &r);
    if (!err) {
        if (mode == 1) err = pxmCombineBinaryImages(ctx, r, PXM_COMBINE_AND, *out);
        else err = pxmExpandToMatch(ctx, *out, r, out);
    }
    if (!err) err = pxmCombineBinaryImages(ctx, strokes, PXM_COMBINE_OR, *out);
    if (err) return PXM_FAIL(ctx, err);
    made.keep();
    return PXM_OK;
}

PxmError pxmRemoveLines(PxmContext* ctx, pixr* image, int32_t minLength, int32_t maxLength,
                        int32_t minThickness, int32_t maxThickness, pixr** out) {
    // An output passed in must already have the image's size. This is checked before prepare can
    // alter it.
    if (image && out && *out && *out != image &&
        ((*out)->width != image->width || (*out)->height != image->height))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    int32_t created = 0;
    PxmError err = prepare(ctx, image, out, &created);
    if (err) return PXM_FAIL(ctx, err);
    // The limits are halved, rounding up, because the search runs on a reduced copy: a minLength
    // of 101 becomes 51 and a minThickness of 5 becomes 3.
    const int32_t L1 = (minLength + 1) / 2, L2 = (maxLength + 1) / 2;
    const int32_t T1 = (minThickness + 1) / 2, T2 = (maxThickness + 1) / 2;
    // Length of the element that closes gaps in the candidates. It follows the greatest thickness
    // but stops at 19: maxThickness 6 gives 3, and 50 gives 19 rather than 25.
    const int32_t e = std::min(T2, 19);

    Images w(ctx);
    pixr*& h = w.slot();
    pixr*& a = w.slot();
    pixr*& b = w.slot();
    pixr*& c = w.slot();
    pixr*& s = w.slot();
    Element q(ctx), line(ctx);
    PxmRunFilter* filter = nullptr;
    err = pxmReduceRankCascade(ctx, image, 1, 0, 0, 0, &h);
    if (!err) err = pxmCreateImageLike(ctx, h, &a);
    if (!err) err = pxmCreateImageLike(ctx, h, &b);
    if (!err) err = pxmCreateImageLike(ctx, h, &c);
    if (!err) err = pxmCreateRectStrel(ctx, 3, 3, 1, 1, q.out());
    if (!err) err = pxmCreateRunFilter(ctx, h, PXM_RUNFILTER_BOTH, &filter);
    // Selects the row or column runs of h whose length lies within lo to hi. All calls share
    // filter and read h, so h must stay unchanged and filter alive until the last of them.
    auto runs = [&](bool rows, int32_t lo, int32_t hi, pixr** into) {
        return rows ? pxmRunFilterRows(ctx, filter, h, PXM_FILTER_RUNS, 0, lo, hi,
                                       PXM_SELECT_WITHIN, into)
                    : pxmRunFilterColumns(ctx, filter, h, PXM_FILTER_RUNS, 0, lo, hi,
                                          PXM_SELECT_WITHIN, into);
    };
    // Horizontal candidates: thin across, long along.
    if (!err) err = runs(false, T1, T2, &a);
    // Accepts runs from half of L1, so a broken line still yields candidates. With minLength 100,
    // L1 is 50 and runs of 25 pass; the full L1 is tested later on whole components in
    // pxmMarkLineSeed.
    if (!err) err = runs(true, L1 / 2, L2, &c);
    if (!err) err = pxmCombineBinaryImages(ctx, c, PXM_COMBINE_AND, a);
    if (!err) err = pxmCreateRectStrel(ctx, e, 1, e / 2, 0, line.out());
    // Dilating and then eroding with the same element closes small gaps. c only holds the step
    // between, so its run mask is given up here.
    if (!err) err = pxmDilate(ctx, a, line.get(), &c);
    if (!err) err = pxmErode(ctx, c, line.get(), &a);
    line.reset();
    // Vertical candidates; the column runs are added to C.
    if (!err) err = runs(false, L1 / 2, L2, &c);
    if (!err) err = runs(true, T1, T2, &b);
    // Runs even after an error, since no owner object frees the filter.
    if (filter) pxmFreeRunFilter(ctx, &filter);
    if (!err) err = pxmCombineBinaryImages(ctx, c, PXM_COMBINE_AND, b);
    if (!err) err = pxmCreateRectStrel(ctx, 1, e, 0, e / 2, line.out());
    if (!err) err = pxmDilate(ctx, b, line.get(), &c);
    if (!err) err = pxmErode(ctx, c, line.get(), &b);
    line.reset();
    // The line candidates.
    if (!err) err = pxmCombineBinaryImages(ctx, a, PXM_COMBINE_OR, b);
    if (!err) err = pxmDilate(ctx, b, q.get(), &a);
    if (b) pxmDestroyImage(ctx, &b);
    // The 3 by 3 dilation took in neighbouring pixels; masking with h cuts the candidates back to
    // real ink.
    if (!err) err = pxmCombineBinaryImages(ctx, h, PXM_COMBINE_AND, a);
    // Whole components that qualify as lines.
    if (!err) err = pxmCreateImageLike(ctx, h, &s);
    if (!err) {
        SeedMarks marks{ctx, s, L1, L2, PXM_OK};
        err = pxmScanComponents(a->data, (int32_t)a->bytesPerLine, 32, 32, a->width, a->height,
                                T1, T1, PXM_CONNECT_8, reinterpret_cast<uintptr_t>(&marks),
                                pxmMarkLineSeed, nullptr);
        // The callback can only stop the scan, so the error it stored replaces the scan's own
        // code.
        if (marks.err) err = marks.err;
    }
    // Grows each seed inside a, so s ends up with the chosen components whole and without the
    // rejected ones.
    if (!err) err = pxmSeedFill8(ctx, s, a, 3, &s);
    // Ink touching the lines, closed across them.
    if (!err) err = pxmDilate(ctx, s, q.get(), &c);
    q.reset();
    if (!err) err = pxmCombineBinaryImages(ctx, h, PXM_COMBINE_AND, c);
    // s lies wholly inside c, because it is ink and the dilation keeps its own pixels. The XOR
    // therefore removes the line itself and leaves only the ink next to it.
    if (!err) err = pxmCombineBinaryImages(ctx, s, PXM_COMBINE_XOR, c);
    if (!err) err = pxmCreateRectStrel(ctx, T2, 1, T2 / 2, 0, line.out());
    if (!err) err = pxmClose(ctx, c, line.get(), &c);
    line.reset();
    if (!err) err = pxmCreateRectStrel(ctx, 1, T2, 0, T2 / 2, line.out());
    if (!err) err = pxmClose(ctx, c, line.get(), &c);
    line.reset();
    // Line pixels under strokes that cross them stay.
    if (!err) err = pxmCombineBinaryImages(ctx, c, PXM_COMBINE_ERASE, s);
    if (!err) err = pxmInvertImage(ctx, s, &s);
    // The inverted mask keeps everything except the lines. This is the first change to *out since
    // prepare, so an earlier failure leaves it a plain copy of the image.
    if (!err) err = pxmExpandToMatch(ctx, *out, s, out);
    if (err) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // extern "C"
