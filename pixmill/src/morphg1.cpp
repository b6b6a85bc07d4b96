// Grey dilation of 8-bit images, plane by plane.
#include <pixmill/morphg.h>
#include <pixmill/props.h>

#include "pxm_internal.h"

namespace {
// Picks a dilation method by the element's shape: lines and rectangles go to their own filters,
// and other shapes become a temporary grey element for the sliding window. The image-level call
// checks the source, readies the output, then sends the planes one after another through the
// plane-level call, which classifies the element anew each time.
constexpr char kSrcFile[] = "morphg1";
}

extern "C" {

PxmError pxmGreyDilateByStrel(PxmContext* ctx, pixr* source, const PxmStrel* strel, pixr* dest) {
    int32_t kind = 0;
    PxmError err = pxmClassifyStrel(ctx, strel, &kind);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (kind == PXM_STREL_HLINE || kind == PXM_STREL_VLINE)
        err = pxmGreyDilateLine(ctx, source, strel, dest);
    else if (kind == PXM_STREL_RECT)
        err = pxmGreyDilateRect(ctx, source, strel, dest);
    else {
        // The grey element lives only for this call. It is released after a failed filter too, and
        // err keeps the filter's result.
        PxmGreyStrel* grey = nullptr;
        err = pxmGreyStrelFromStrel(ctx, strel, &grey);
        if (err == PXM_OK) err = pxmGreyDilateByGreyStrel(ctx, source, grey, dest);
        if (grey) pxmDestroyGreyStrel(ctx, &grey);
    }
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmGreyDilate(PxmContext* ctx, pixr* source, const PxmStrel* strel, pixr** out) {
    if (!source || !strel || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const pixr* primary = nullptr;
    PxmError err = pxm::checkImage(ctx, source, PXM_ACCEPT_DEPTH_8, PXM_ACCEPT_ANY_PLANES,
                                   PXM_ACCEPT_BORDER_32, &primary);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // Another record over the source's pixels would be read as it is written.
    if (*out != source && pxm::sharesBuffer(source, *out)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    int32_t dx = 0, dy = 0;
    pxm::CreatedOutput made(ctx, out);
    if (*out != source) {
        err = pxmPrepareOutputLike(ctx, source, out, &dx, &dy, made.flag());
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    // In place, both arguments name the same plane and the plane filters work through a temporary.
    // The first failure ends the loop, so later planes are not dilated.
    for (int32_t i = 0; i < source->planeCount && err == PXM_OK; ++i)
        err = pxmGreyDilateByStrel(ctx, pxm::planeOf(source, i), strel, pxm::planeOf(*out, i));
    if (err == PXM_OK && *out != source)
        err = pxm::finishOutput(ctx, *out, primary->width, primary->height);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    made.keep();
    return PXM_OK;
}

}  // extern "C"
