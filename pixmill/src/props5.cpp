// The output protocol: create an output image or check a given one.
#include <pixmill/props.h>
#include <pixmill/rasterop.h>

#include <cstdlib>

#include "pxm_internal.h"

namespace {
// Implements the convention by which operations obtain their output: a null *out makes them create
// an image, while a given one is checked and reused if it is close enough to the request. The
// prepare functions choose between the two and report through dx and dy how far the result will
// run past a reused image into its border. After the operation has written its pixels,
// finishOutput clears that overhang, or the unwritten strips when the output is larger than the
// result.
constexpr char kSrcFile[] = "props5";

uint32_t resDistance(uint32_t a, uint32_t b) {
    // Subtracts the smaller from the larger, as unsigned subtraction would wrap: 1 and 3 give 2
    // rather than a huge value.
    return a > b ? a - b : b - a;
}

}  // namespace

extern "C" {

// Accepts an image whose size differs from the request by at most its border. With border 32 and
// an image 100 wide, a request for 110 gives dx 10, one for 90 gives dx 0, and one for 140 is
// refused. With border 0 the size must match exactly. dx and dy are written only on success.
PxmError pxmCheckOutput(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                        uint32_t xRes, uint32_t yRes, uint32_t border, int32_t planeCount,
                        uint32_t colorModel, uint32_t attribute, const pixr* image, int32_t* dx,
                        int32_t* dy) {
    if (!dx || !dy) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    PxmError err = pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_ANY_DEPTH,
                                    PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_ANY_BORDER);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // The validator has checked that every plane has the primary's geometry.
    const pixr* p = pxm::planeOf(image, 0);
    const pixr* primary = pxm::primaryOf(image);
    if (image->planeCount != planeCount || p->colorModel != colorModel ||
        primary->attribute != attribute || primary->depth != depth || primary->border != border)
        return PXM_FAIL(ctx, PXM_ERR_OUTPUT_MISMATCH);
    // Resolutions may differ by up to 65536 in either direction; 65537 is a mismatch.
    if (resDistance(primary->xRes, xRes) > 0x10000 || resDistance(primary->yRes, yRes) > 0x10000)
        return PXM_FAIL(ctx, PXM_ERR_OUTPUT_MISMATCH);
    // Widened to 64 bits so that the difference of any two 32-bit sizes is exact.
    int64_t ddx = (int64_t)width - primary->width;
    int64_t ddy = (int64_t)height - primary->height;
    if (std::llabs(ddx) > (int64_t)primary->border || std::llabs(ddy) > (int64_t)primary->border)
        return PXM_FAIL(ctx, PXM_ERR_OUTPUT_MISMATCH);
    *dx = ddx > 0 ? (int32_t)ddx : 0;
    *dy = ddy > 0 ? (int32_t)ddy : 0;
    return PXM_OK;
}

// On the creating path dx and dy are zero, because the new image has exactly the requested size.
// created is optional; it tells the caller whether the image is new, and so who has to dispose of
// it on a later failure.
PxmError pxmPrepareOutputEx(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                            uint32_t xRes, uint32_t yRes, uint32_t border, int32_t planeCount,
                            uint32_t colorModel, uint32_t attribute, pixr** out, int32_t* dx,
                            int32_t* dy, int32_t* created) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!dx || !dy) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // Checked before the branch, so a bad model gives the same error whether or not an output was
    // passed.
    if (colorModel < 1 || colorModel > 6) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (!*out) {
        PxmError err = pxmCreateImageEx(ctx, width, height, depth, xRes, yRes, border, planeCount,
                                        colorModel, attribute, out);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        *dx = *dy = 0;
        if (created) *created = 1;
        return PXM_OK;
    }
    // Set before the check, so a rejected output is also reported as not created.
    if (created) *created = 0;
    PxmError err = pxmCheckOutput(ctx, width, height, depth, xRes, yRes, border, planeCount,
                                  colorModel, attribute, *out, dx, dy);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

// The single-plane form: a reused image must have one plane, the plain colour model and attribute
// 0, matching what pxmCreateImage produces.
PxmError pxmPrepareOutput(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                          uint32_t xRes, uint32_t yRes, uint32_t border, pixr** out, int32_t* dx,
                          int32_t* dy, int32_t* created) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!dx || !dy) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (!*out) {
        PxmError err = pxmCreateImage(ctx, width, height, depth, xRes, yRes, border, out);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        *dx = *dy = 0;
        if (created) *created = 1;
        return PXM_OK;
    }
    if (created) *created = 0;
    PxmError err = pxmCheckOutput(ctx, width, height, depth, xRes, yRes, border, 1, PXM_MODEL_PLAIN,
                                  0, *out, dx, dy);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

// Takes every requirement from the source, which is validated first because its planes are read on
// both paths.
PxmError pxmPrepareOutputLike(PxmContext* ctx, const pixr* source, pixr** out, int32_t* dx,
                              int32_t* dy, int32_t* created) {
    if (!out || !source) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!dx || !dy) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    PxmError err = pxmValidateImage(ctx, source, PXM_ACCEPT_ANY_FLAG, PXM_ACCEPT_ANY_DEPTH,
                                    PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_ANY_BORDER);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!*out) {
        err = pxmCreateImageLike(ctx, source, out);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        *dx = *dy = 0;
        if (created) *created = 1;
        return PXM_OK;
    }
    if (created) *created = 0;
    const pixr* p0 = pxm::planeOf(source, 0);
    const pixr* primary = pxm::primaryOf(source);
    err = pxmCheckOutput(ctx, primary->width, primary->height, primary->depth, primary->xRes,
                         primary->yRes, primary->border, source->planeCount, p0->colorModel,
                         primary->attribute, *out, dx, dy);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

// Clears, in every plane, the border pixels an operation wrote beyond the image. When neither
// value is positive it returns before looking at the image at all.
PxmError pxmClearOverhang(PxmContext* ctx, pixr* image, int32_t dx, int32_t dy) {
    if (dx < 1 && dy < 1) return PXM_OK;
    PxmError err = pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_ANY_DEPTH,
                                    PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // The border is 32 pixels wide, so a larger overhang would reach outside the buffer.
    if (dx > 32 || dy > 32) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    int count = image->planeCount;
    for (int i = 0; i < count; ++i) {
        pixr* p = pxm::planeOf(image, i);
        err =
            pxmClearOverhangBuffer(p->data, p->width + 64, p->height + 64, (int32_t)p->bytesPerLine,
                                   p->depth, dx < 0 ? 0 : dx, dy < 0 ? 0 : dy);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

}  // extern "C"

namespace pxm {

// width and height are the size of the result just written. Where it exceeds the output the
// overhang is cleared, and where it falls short the stale pixels of a reused image are cleared;
// each direction is handled on its own, so one may exceed while the other falls short.
PxmError finishOutput(PxmContext* ctx, pixr* out, int32_t width, int32_t height) {
    pixr* p = pxm::planeOf(out, 0);
    int32_t dx = width - p->width, dy = height - p->height;
    PxmError err = pxmClearOverhang(ctx, out, dx, dy);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const int32_t clear = PXM_ROP_CLEAR;
    // For an output 100 wide and a result 90 wide, dx is -10 and columns 90 to 99 are cleared over
    // the full height. The rows below the result follow in the same way.
    if (dx < 0) err = pxmImageRasterop(ctx, 0, 0, nullptr, clear, width, 0, -dx, p->height, out);
    if (err == PXM_OK && dy < 0)
        err = pxmImageRasterop(ctx, 0, 0, nullptr, clear, 0, height, p->width, -dy, out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // namespace pxm
