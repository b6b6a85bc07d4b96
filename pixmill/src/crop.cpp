// Page area: the corners of a scanned sheet and their bounding rectangle.
#include <pixmill/crop.h>

#include <algorithm>

#include "pxm_internal.h"

namespace {

// Finds the corners of a scanned sheet, or the upright rectangle around them, in an image or a
// part of it. Both public functions go through findCorners, which checks the input and calls the
// corner core in buffer coordinates, where the border counts. They subtract the border again, and
// write results only after the core has succeeded.
constexpr char kSrcFile[] = "crop";

// Validates the image and area and runs the corner core: corners in
// buffer coordinates, the border in *border.
PxmError findCorners(PxmContext* ctx, const pixr* image, const PxmRect* rect, double* fitError,
                     double* angle, int32_t* c, int32_t* border) {
    const pixr* p = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_1 | PXM_ACCEPT_DEPTH_4 |
                                                   PXM_ACCEPT_DEPTH_8,
                                   PXM_ACCEPT_ONE_PLANE | PXM_ACCEPT_THREE_PLANES,
                                   PXM_ACCEPT_BORDER_32, &p);
    if (err) return err;
    if (image->attribute != 0) return PXM_ERR_ATTRIBUTE;
    pxm::Area a;
    err = pxm::rectArea(p, rect, PXM_ERR_RECT_OUTSIDE, &a);
    if (err) return err;
    const uint32_t res = std::max(p->xRes, p->yRes);
    // Resolution is held in 1/65536 units; adding half a unit rounds, so 299.6 becomes 300.
    const int32_t dpi = (int32_t)((res + 0x8000u) >> 16);
    const int32_t b = (int32_t)p->border;
    *border = b;
    // The core gets the start of the whole buffer, hence the border added to the area's origin.
    return pxmCropDetectCorners(ctx, p->data, (int32_t)p->bytesPerLine, p->depth, a.x + b, a.y + b,
                                a.width, a.height, dpi, fitError, angle, &c[0], &c[1], &c[2],
                                &c[3], &c[4], &c[5], &c[6], &c[7]);
}

}  // namespace

extern "C" {

PxmError pxmFindPageCorners(PxmContext* ctx, const pixr* image, const PxmRect* area,
                            double* fitError, double* angle, PxmPointList* list) {
    if (!image || !fitError || !angle || !list) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // Four points are written below, so a shorter list is refused before any work.
    if (list->capacity < 4 || !list->x || !list->y) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    int32_t c[8], b = 0;
    double fit = 0, turn = 0;
    const PxmError err = findCorners(ctx, image, area, &fit, &turn, c, &b);
    if (err) return PXM_FAIL(ctx, err);
    for (int32_t i = 0; i < 4; ++i) {
        list->x[i] = c[2 * i] - b;
        list->y[i] = c[2 * i + 1] - b;
    }
    *fitError = fit;
    *angle = turn;
    return PXM_OK;
}

PxmError pxmFindPageRect(PxmContext* ctx, const pixr* image, const PxmRect* area, double* fitError,
                         PxmRect* rect) {
    if (!image || !fitError || !rect) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    int32_t c[8], b = 0;
    double fit = 0, turn = 0;
    const PxmError err = findCorners(ctx, image, area, &fit, &turn, c, &b);
    if (err) return PXM_FAIL(ctx, err);
    // Even places of c are x, odd ones y. On a turned sheet any corner can be the outermost.
    const int32_t minX = std::min({c[0], c[2], c[4], c[6]});
    const int32_t maxX = std::max({c[0], c[2], c[4], c[6]});
    const int32_t minY = std::min({c[1], c[3], c[5], c[7]});
    const int32_t maxY = std::max({c[1], c[3], c[5], c[7]});
    rect->x = minX - b;
    rect->y = minY - b;
    // Both end pixels belong to the rectangle: 10 to 19 is a width of 10.
    rect->width = maxX - minX + 1;
    rect->height = maxY - minY + 1;
    *fitError = fit;
    return PXM_OK;
}

}  // extern "C"
