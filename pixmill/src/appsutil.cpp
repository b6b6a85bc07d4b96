// Compositing one image into another through a bilevel mask.
#include <pixmill/appsutil.h>
#include <pixmill/grbinop.h>
#include <pixmill/logicops.h>
#include <pixmill/props.h>
#include <pixmill/pxm_scale.h>
#include <pixmill/rasterop.h>

#include "pxm_internal.h"

namespace {
// Replaces the destination's pixels with the source's wherever a 1-bit mask is set, using plain
// bit operations. The entry point checks the three images and copies each one whose rectangle is
// not the whole image. It then paints the destination black under the mask and the source black
// outside it, so that an OR of the two keeps the wanted value at each pixel. A destination copy is
// written back at the end; an image used whole is worked on in place.
constexpr char kSrcFile[] = "appsutil";

// Destroys the working images it holds when it goes out of scope.
struct Owned {
    PxmContext* ctx;
    pixr* image = nullptr;
    explicit Owned(PxmContext* c) : ctx(c) {}
    // Runs also when no copy was made, so it counts on pxmDestroyImage accepting a null image.
    ~Owned() { pxmDestroyImage(ctx, &image); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};

bool whole(const pixr* primary, int32_t x, int32_t y, int32_t w, int32_t h) {
    return x == 0 && y == 0 && primary->width == w && primary->height == h;
}

// A w x h copy of the image's rectangle at (x, y) with the given geometry
// of the like image.
PxmError copyOf(PxmContext* ctx, pixr* image, int32_t x, int32_t y, int32_t w, int32_t h,
                int32_t depth, const pixr* like, int32_t planes, pixr** out) {
    // The resolution, colour model and attribute come from like while the depth is passed apart,
    // so a copy of an 8-bit source for a 4-bit destination stays 8-bit and leaves the conversion
    // to merge. If the copying fails, the new image stays in out for the caller's Owned to
    // destroy.
    PxmError err = pxmCreateImageEx(ctx, w, h, depth, like->xRes, like->yRes, 32, planes,
                                    like->colorModel, like->attribute, out);
    if (err != PXM_OK) return err;
    return pxmImageRasterop(ctx, x, y, image, PXM_ROP_SRC, 0, 0, w, h, *out);
}

// Every plane of the image painted black (0) under set mask pixels.
PxmError paintPlanes(PxmContext* ctx, pixr* image, pixr* mask) {
    for (int32_t k = 0; k < (image->planeCount > 1 ? image->planeCount : 1); ++k) {
        pixr* p = pxm::planeOf(image, k);
        // The plane is both input and output, so the painting happens in place and p needs no
        // release.
        PxmError err = pxmCombineWithMask(ctx, p, mask, PXM_ROP_OR, &p);
        if (err != PXM_OK) return err;
    }
    return PXM_OK;
}

// src ORed into dst, converted to dst's depth first when the depths differ.
PxmError merge(PxmContext* ctx, pixr* src, const pixr* srcPrimary, pixr* dst,
               const pixr* dstPrimary) {
    if (srcPrimary->depth == dstPrimary->depth)
        return pxmCombineBinaryImages(ctx, src, PXM_COMBINE_OR, dst);
    const int32_t planes = src->planeCount > 1 ? src->planeCount : 1;
    pixr* conv[PXM_COLOUR_PLANES] = {};
    PxmError err = PXM_OK;
    for (int32_t k = 0; k < planes && err == PXM_OK; ++k)
        err = pxmConvertDepth(ctx, pxm::planeOf(src, k), dstPrimary->depth, 0, PXM_DEPTH_DIFFUSE,
                              &conv[k]);
    Owned set(ctx);
    if (err == PXM_OK) {
        if (planes == 1) {
            // The converted plane now belongs to set; clearing the slot keeps the loop below from
            // destroying it a second time. The slots are cleared for the same reason once a plane
            // set has been created.
            set.image = conv[0];
            conv[0] = nullptr;
        } else {
            err = pxmCreatePlaneSet(ctx, conv, planes, srcPrimary->colorModel, &set.image);
            if (err == PXM_OK)
                for (auto& c : conv) c = nullptr;
        }
    }
    for (auto& c : conv) pxmDestroyImage(ctx, &c);
    if (err != PXM_OK) return err;
    return pxmCombineBinaryImages(ctx, set.image, PXM_COMBINE_OR, dst);
}

}  // namespace

extern "C" {

PxmError pxmCompositeThroughMask(PxmContext* ctx, int32_t srcX, int32_t srcY, pixr* source,
                                 int32_t maskX, int32_t maskY, pixr* mask, int32_t dstX,
                                 int32_t dstY, int32_t width, int32_t height, pixr* dest) {
    if (!source || !mask || !dest) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* sp = nullptr;
    pixr* dp = nullptr;
    pixr* mp = nullptr;
    const uint32_t depths = PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8;
    PxmError err =
        pxm::checkImage(ctx, source, depths, PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32, &sp);
    if (err == PXM_OK)
        err = pxm::checkImage(ctx, dest, depths, PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32, &dp);
    if (err == PXM_OK)
        err = pxm::checkImage(ctx, mask, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ONE_PLANE,
                              PXM_ACCEPT_BORDER_32, &mp);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (source->planeCount != dest->planeCount) return PXM_FAIL(ctx, PXM_ERR_PLANES_DIFFER);
    if (width < 1 || height < 1) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    const int32_t planes = dest->planeCount > 1 ? dest->planeCount : 1;

    Owned dcopy(ctx), scopy(ctx), mcopy(ctx);
    pixr* d = dest;
    pixr* s = source;
    pixr* m = mask;
    if (!whole(dp, dstX, dstY, width, height)) {
        err = copyOf(ctx, dest, dstX, dstY, width, height, dp->depth, dp, planes, &dcopy.image);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        d = dcopy.image;
    }
    if (!whole(sp, srcX, srcY, width, height)) {
        err = copyOf(ctx, source, srcX, srcY, width, height, sp->depth, dp, planes, &scopy.image);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        s = scopy.image;
    }
    if (!whole(mp, maskX, maskY, width, height)) {
        err = pxmCreateImage(ctx, width, height, 1, dp->xRes, dp->yRes, 32, &mcopy.image);
        if (err == PXM_OK)
            err = pxmImageRasterop(ctx, maskX, maskY, mask, PXM_ROP_SRC, 0, 0, width, height,
                                   mcopy.image);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        m = mcopy.image;
    }
    // The destination cleared under the mask, the source outside it.
    err = paintPlanes(ctx, d, m);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // Inverting the mask selects the pixels outside it. m may be the caller's own mask, so it is
    // inverted back even when painting the source failed, and the first error is the one returned.
    err = pxmInvertImage(ctx, m, &m);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    err = paintPlanes(ctx, s, m);
    const PxmError back = pxmInvertImage(ctx, m, &m);
    if (err == PXM_OK) err = back;
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // At each pixel one side is now 0. Under a set mask bit a destination of 90 has become 0 and a
    // source of 200 gives 0 | 200 = 200; elsewhere the source is 0 and the 90 stays.
    err = merge(ctx, s, pxm::primaryOf(s), d, pxm::primaryOf(d));
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (d != dest) {
        err = pxmImageRasterop(ctx, 0, 0, d, PXM_ROP_SRC, dstX, dstY, width, height, dest);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

}  // extern "C"
