// Logic combination of whole images and the emptiness test.
#include <pixmill/logicops.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>

#include "pxm_internal.h"

namespace {
// Combines one image into another, or reports whether an image has a set bit.
// pxmCombineBinaryImages maps its mode to a rasterop code and lets pxmImageRasterop change the
// destination in place, while pxmIsImageEmpty reads the words of the image area itself.
constexpr char kSrcFile[] = "logicops";

// Rasterop code of a combination mode; -1 for an unknown mode.
int32_t ropOfMode(int32_t mode) {
    switch (mode) {
        case PXM_COMBINE_OR:
            return PXM_ROP_OR;
        case PXM_COMBINE_AND:
            return PXM_ROP_AND;
        case PXM_COMBINE_XOR:
            return PXM_ROP_XOR;
        case PXM_COMBINE_ERASE:
            return PXM_ROP_ERASE;
        case PXM_COMBINE_COPY:
            return PXM_ROP_SRC;
        case PXM_COMBINE_NOT_SRC:
            return PXM_ROP_NOT_SRC;
        default:
            return -1;
    }
}

}  // namespace

extern "C" {

PxmError pxmCombineBinaryImages(PxmContext* ctx, const pixr* source, int32_t mode,
                                pixr* destination) {
    if (!source || !destination) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxmValidateImage(ctx, source, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTHS_1248,
                                    PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32);
    if (err == PXM_OK)
        err = pxmValidateImage(ctx, destination, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTHS_1248,
                               PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const pixr* s = pxm::primaryOf(source);
    const pixr* d = pxm::primaryOf(destination);
    if (s->depth != d->depth) return PXM_FAIL(ctx, PXM_ERR_DEPTH_DIFFERS);
    if (source->planeCount != destination->planeCount) return PXM_FAIL(ctx, PXM_ERR_PLANES_DIFFER);
    // Resolved before any drawing, so an unknown mode leaves the destination unchanged.
    int32_t op = ropOfMode(mode);
    if (op < 0) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);

    // For a 100 x 50 source and a 120 x 80 destination, a strip 20 wide and 80 high is cleared at
    // x = 100, then one 120 wide and 30 high at y = 50. The shared corner is cleared twice, which
    // does no harm.
    if (mode == PXM_COMBINE_COPY && source != destination) {
        // What the copy does not cover is cleared.
        if (d->width > s->width)
            err = pxmImageRasterop(ctx, 0, 0, nullptr, PXM_ROP_CLEAR, s->width, 0,
                                   d->width - s->width, d->height, destination);
        if (err == PXM_OK && d->height > s->height)
            err = pxmImageRasterop(ctx, 0, 0, nullptr, PXM_ROP_CLEAR, 0, s->height, d->width,
                                   d->height - s->height, destination);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    // The operation covers the source's size only, so modes other than PXM_COMBINE_COPY leave
    // destination pixels beyond it as they were.
    err = pxmImageRasterop(ctx, 0, 0, source, op, 0, 0, s->width, s->height, destination);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmIsImageEmpty(PxmContext* ctx, const pixr* image, int32_t* empty) {
    if (!image || !empty) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTHS_1248,
                                    PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const size_t words = pxm::rowWords(image->width, image->depth);
    const uint32_t* origin = pxm::originOf(image);
    // Stops at the first row with a set bit. With height 0 the loop does not run and the image is
    // reported empty.
    for (int32_t y = 0; y < image->height; ++y) {
        const uint32_t* row = pxm::rowAt(origin, (size_t)y, image->bytesPerLine);
        uint32_t any = 0;
        // Whole words are tested without a mask, so bits behind the last pixel in the row's final
        // word must be 0, or the image counts as not empty.
        for (size_t k = 0; k < words; ++k) any |= row[k];
        if (any) {
            *empty = 0;
            return PXM_OK;
        }
    }
    *empty = 1;
    return PXM_OK;
}

}  // extern "C"
