// Grey rotation of images: the entries and the cores that convert radians.
#include <pixmill/gsrot.h>
#include <pixmill/props.h>

#include <cmath>
#include <cstring>

#include "pxm_internal.h"

namespace {

// Rotates grey images of depth 4 or 8 by a small angle in radians, into another image or in place.
// The entries validate the image and angle and run a core on each plane, with the border included
// in the sizes. The cores turn the angle into integer units and call the buffer rotation, unless
// the angle comes to 0 units, when the pixels are copied or left alone.
constexpr char kSrcFile[] = "gsrot1";
// About 10 degrees. The entries enforce it; the cores do not.
constexpr float kLimit = 0.17453293f;
constexpr uint32_t kDepths = PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8;

// Rounds a 16.16 fixed-point resolution to the nearest integer, halves upward: 300.5 gives 301.
int32_t wholeDpi(uint32_t r) {
    return (int32_t)((r + 32768u) >> 16);
}

// A full turn is 32768 units. The cast truncates toward zero, so 0.1 gives 521 and -0.1 gives
// -521, and an angle below one unit, about 0.00019 radians, counts as no turn.
int32_t toUnits(double angle) {
    return (int32_t)(angle * 0.15915494580678602 * 32768.0);
}

}  // namespace

extern "C" {

PxmError pxmRotateGreyCopyCore(const uint32_t* src, int32_t fullWidth, int32_t fullHeight,
                               int32_t srcStride, int32_t depth, double angle, uint32_t* dst,
                               int32_t dstStride, int32_t xDpi, int32_t yDpi) {
    const int32_t units = toUnits(angle);
    PxmError err;
    if (units == 0) {
        // No turn: the image as it is, not resampled.
        err = (depth != 4 && depth != 8) ? PXM_ERR_DEPTH
                                         : pxmCopyBordered(src, fullWidth, fullHeight, depth,
                                                           srcStride, dst, dstStride);
    } else {
        err = pxmRotateGreyBufferCopy(src, fullWidth, fullHeight, srcStride, depth, units, dst,
                                      dstStride, xDpi, yDpi);
    }
    return err ? PXM_FAIL(nullptr, err) : PXM_OK;
}

PxmError pxmRotateGreyInPlaceCore(uint32_t* buffer, int32_t fullWidth, int32_t fullHeight,
                                  int32_t stride, int32_t depth, double angle, int32_t xDpi,
                                  int32_t yDpi) {
    const int32_t units = toUnits(angle);
    // The depth is checked even when there is nothing to rotate, so a bad depth fails whatever the
    // angle.
    if (units == 0) return (depth != 4 && depth != 8) ? PXM_FAIL(nullptr, PXM_ERR_DEPTH) : PXM_OK;
    PxmError err = pxmRotateGreyBufferInPlace(buffer, fullWidth, fullHeight, stride, depth, units,
                                              xDpi, yDpi);
    return err ? PXM_FAIL(nullptr, err) : PXM_OK;
}

PxmError pxmRotateGreyCopy(PxmContext* ctx, const pixr* image, float angle, pixr** out) {
    if (!image || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*out == image) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    const pixr* primary = nullptr;
    PxmError err =
        pxm::checkImage(ctx, image, kDepths, PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32, &primary);
    if (err) return PXM_FAIL(ctx, err);
    // Written as a negated comparison so that a NaN angle is rejected too.
    if (!(std::fabs(angle) < kLimit)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (*out && pxm::sharesBuffer(*out, image)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    pxm::CreatedOutput created(ctx, out);
    int32_t dx = 0, dy = 0;
    err = pxmPrepareOutputLike(ctx, image, out, &dx, &dy, created.flag());
    if (err) return PXM_FAIL(ctx, err);
    for (int32_t i = 0; i < image->planeCount; ++i) {
        const pixr* s = pxm::planeOf(image, i);
        pixr* o = pxm::planeOf(*out, i);
        err = pxmRotateGreyCopyCore(s->data, s->width + 64, s->height + 64,
                                    (int32_t)s->bytesPerLine, s->depth, angle, o->data,
                                    (int32_t)o->bytesPerLine, wholeDpi(s->xRes),
                                    wholeDpi(s->yRes));
        if (err) return PXM_FAIL(ctx, err);
    }
    err = pxmClearOverhang(ctx, *out, dx, dy);
    if (err) return PXM_FAIL(ctx, err);
    created.keep();
    return PXM_OK;
}

PxmError pxmRotateGrey(PxmContext* ctx, float angle, pixr* image) {
    if (!image) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* primary = nullptr;
    PxmError err =
        pxm::checkImage(ctx, image, kDepths, PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32, &primary);
    if (err) return PXM_FAIL(ctx, err);
    if (!(std::fabs(angle) < kLimit)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    for (int32_t i = 0; i < image->planeCount; ++i) {
        pixr* p = pxm::planeOf(image, i);
        // Planes are rotated one after another in the caller's buffer, so a failure on a later
        // plane leaves the earlier ones already turned.
        err = pxmRotateGreyInPlaceCore(p->data, p->width + 64, p->height + 64,
                                       (int32_t)p->bytesPerLine, p->depth, angle,
                                       wholeDpi(p->xRes), wholeDpi(p->yRes));
        if (err) return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

}  // extern "C"
