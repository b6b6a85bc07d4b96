// Grey dilation of 8-bit images, plane by plane.
#include <pixmill/morphg.h>
#include <pixmill/props.h>

#include "pxm_internal.h"

namespace {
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
    PxmError err = pxmValidateImage(ctx, source, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_8,
                                    PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    int32_t dx = 0, dy = 0, created = 0;
    if (*out != source) {
        err = pxmPrepareOutputLike(ctx, source, out, &dx, &dy, &created);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    for (int32_t i = 0; i < source->planeCount && err == PXM_OK; ++i) {
        pixr* s = nullptr;
        pixr* d = nullptr;
        err = pxmGetPlane(ctx, source, i, &s);
        if (err == PXM_OK) err = pxmGetPlane(ctx, *out, i, &d);
        if (err == PXM_OK) err = pxmGreyDilateByStrel(ctx, s, strel, d);
    }
    if (err == PXM_OK && *out != source) {
        pixr* p0 = source->planeCount > 1 ? source->planes[0] : source;
        err = pxm::finishOutput(ctx, *out, p0->width, p0->height);
    }
    if (err != PXM_OK) {
        if (created) pxmDestroyImage(ctx, out);
        return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

}  // extern "C"
