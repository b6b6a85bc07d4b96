// Cutting an image down to a rectangle inside its own buffer.
#include <pixmill/cut.h>
#include <pixmill/progress.h>
#include <pixmill/rasterop.h>

#include "pxm_internal.h"

namespace {

// Crops an image by sliding the chosen rectangle, plane by plane, to the start of the same pixel
// buffer and repacking it with a shorter row stride. Arguments are checked against the primary
// plane before any pixel moves. Each plane then goes through a fixed order: copy, clear the new
// 32-pixel border, store the new geometry, reallocate.
constexpr char kSrcFile[] = "cut";

}  // namespace

extern "C" {

PxmError pxmCutRect(PxmContext* ctx, int32_t x, int32_t y, int32_t width, int32_t height,
                    pixr* image) {
    pixr* primary = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_ANY_DEPTH, PXM_ACCEPT_ANY_PLANES,
                                   PXM_ACCEPT_BORDER_32, &primary);
    if (err) return PXM_FAIL(ctx, err);
    // Comparing with the space left after x and y avoids a sum that could overflow.
    if (x < 0 || y < 0 || width < 1 || height < 1 || width > primary->width - x ||
        height > primary->height - y)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    for (int32_t i = 0; i < image->planeCount; ++i) {
        pixr* p = pxm::planeOf(image, i);
        const int32_t d = p->depth;
        const int32_t S = (int32_t)p->bytesPerLine;
        // Pixel bits rounded up to 32-bit words, plus 8 * d bytes for 64 border pixels: width 100
        // at depth 1 gives 16 + 8 = 24 bytes, so rowPixels is 192.
        const int32_t S2 = 4 * (int32_t)(((int64_t)width * d + 31) / 32) + 8 * d;
        const int32_t rowPixels = S2 * 8 / d;
        if (int32_t answer = ZiReportProgress()) return PXM_FAIL(ctx, answer);
        void* data = p->data;
        const int32_t fullH = height + 64;
        err = pxmRasterop(data, rowPixels, fullH, 32, 32, 0, 0, width, height, d, S2,
                          PXM_ROP_SRC | PXM_ROP_NOCLIP, data, p->width + 64, p->height + 64, x, y,
                          32, 32, d, S);
        const int32_t clear = PXM_ROP_CLEAR | PXM_ROP_NOCLIP;
        auto wipe = [&](int32_t cx, int32_t cy, int32_t cw, int32_t ch) {
            return pxmRasterop(data, rowPixels, fullH, 0, 0, cx, cy, cw, ch, d, S2, clear,
                               nullptr, 0, 0, 0, 0, 0, 0, d, 0);
        };
        // Clearing must follow the copy, since the new left border can cover old pixels still to
        // be moved.
        if (!err) err = wipe(0, 0, rowPixels, 32);
        if (!err) err = wipe(0, 32, 32, height);
        if (err) return PXM_FAIL(ctx, err);
        if (int32_t answer = ZiReportProgress()) return PXM_FAIL(ctx, answer);
        // The right border from the padding to the row's end, and every row
        // below the image that the new geometry keeps.
        const int64_t rowsKept = ((int64_t)height * d + 31) / 32 * 32 / d + 64;
        err = wipe(width + 32, 32, rowPixels - width - 32, height);
        if (!err) err = wipe(0, height + 32, rowPixels, (int32_t)(rowsKept - height - 32));
        if (err) return PXM_FAIL(ctx, err);
        // The copy above reads the old width and height, so they change only now.
        p->width = width;
        p->height = height;
        p->bytesPerLine = (uint32_t)S2;
        err = pxmReallocImageData(ctx, p);
        if (err) return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

}  // extern "C"
