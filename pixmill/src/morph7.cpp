// Speck removal: clears small isolated groups of set pixels with hit-miss
// transforms and dilations by standard elements.
#include <pixmill/logicops.h>
#include <pixmill/morph.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>

#include "pxm_internal.h"

namespace {
constexpr char kSrcFile[] = "morph7";

// Per size step: the element that marks windows with a clear ring around
// them and the square that covers a marked window.
struct Step {
    int32_t ring;
    int32_t square;
};
constexpr Step kSteps[] = {{47, 40}, {48, 41}, {49, 42}};

// A window of a speck at the page's edge may start up to three pixels
// outside the page, and its mark lies up to two pixels outside: the steps
// run on a copy of the page with a clear margin, so that such specks go
// when the part of their ring inside the page is clear.
constexpr int32_t kMargin = 3;

// Works on `out`, which holds the page with a clear margin of kMargin
// pixels on every side.
PxmError removeSpecks(PxmContext* ctx, int32_t size, pixr* out, pixr* marks, pixr* windows) {
    PxmError err = PXM_OK;
    // Size 1: isolated pixels are their own marks.
    PxmStrel* s = nullptr;
    if (err == PXM_OK) err = pxmGetStdStrel(ctx, 46, &s);
    if (err == PXM_OK) err = pxmErode(ctx, out, s, &marks);
    if (err == PXM_OK) err = pxmCombineBinaryImages(ctx, marks, PXM_COMBINE_XOR, out);
    for (int32_t k = 0; k + 2 <= size && err == PXM_OK; ++k) {
        PxmStrel* ring = nullptr;
        PxmStrel* square = nullptr;
        err = pxmGetStdStrel(ctx, kSteps[k].ring, &ring);
        if (err == PXM_OK) err = pxmErode(ctx, out, ring, &marks);
        if (err == PXM_OK) err = pxmGetStdStrel(ctx, kSteps[k].square, &square);
        if (err == PXM_OK) err = pxmDilate(ctx, marks, square, &windows);
        if (err == PXM_OK) err = pxmCombineBinaryImages(ctx, windows, PXM_COMBINE_ERASE, out);
    }
    return err;
}

}  // namespace

extern "C" {

PxmError pxmRemoveSpecks(PxmContext* ctx, pixr* source, int32_t size, pixr** out) {
    if (!source || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (size < 1 || size > 4) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    PxmError err = pxmValidateImage(ctx, source, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_1,
                                    PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    pixr* result = *out;
    int32_t dx = 0, dy = 0;
    pxm::CreatedOutput made(ctx, &result);
    err = pxmPrepareOutputLike(ctx, source, &result, &dx, &dy, made.flag());
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const int32_t w = source->width, h = source->height;
    pixr* page = nullptr;
    pixr* marks = nullptr;
    pixr* windows = nullptr;
    err = pxmCreateImage(ctx, w + 2 * kMargin, h + 2 * kMargin, 1, source->xRes, source->yRes, 32,
                         &page);
    if (err == PXM_OK) err = pxmCreateImageLike(ctx, page, &marks);
    if (err == PXM_OK) err = pxmCreateImageLike(ctx, page, &windows);
    if (err == PXM_OK)
        err = pxmImageRasterop(ctx, 0, 0, source, PXM_ROP_SRC, kMargin, kMargin, w, h, page);
    if (err == PXM_OK) err = removeSpecks(ctx, size, page, marks, windows);
    if (err == PXM_OK)
        err = pxmImageRasterop(ctx, kMargin, kMargin, page, PXM_ROP_SRC, 0, 0, w, h, result);
    pxmDestroyImage(ctx, &page);
    pxmDestroyImage(ctx, &marks);
    pxmDestroyImage(ctx, &windows);
    if (err == PXM_OK) err = pxm::finishOutput(ctx, result, source->width, source->height);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    made.keep();
    *out = result;
    return PXM_OK;
}

}  // extern "C"
