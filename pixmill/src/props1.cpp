// Image-level rasterop and single-pixel access.
#include <pixmill/props.h>
#include <pixmill/rasterop.h>

#include <algorithm>

#include "pxm_internal.h"

namespace {
// Applies raster operations to whole image records and reads or writes single pixels. A raster
// operation validates both records, then hands each pair of planes to pxmRasterop, with size,
// origin and position restated by ropPlane when clipping is off. Pixel access validates the
// record, checks the coordinates and lets locate find the word and shift.
constexpr char kSrcFile[] = "props1";

// Byte address and shift of pixel x in a row (depth 1, 2, 4 or 8).
inline void locate(const pixr* p, int32_t x, int32_t y, uint32_t** word, int* shift) {
    // The leftmost pixel sits in the highest bits. At depth 8, x = 5 is in word 1 with shift 16.
    // Nothing is checked here, so callers test x and y first.
    int32_t perWord = 32 / p->depth;
    *word = pxm::rowAt(pxm::originOf(p), (size_t)y, p->bytesPerLine) + x / perWord;
    *shift = 32 - p->depth * (x % perWord + 1);
}

// How a plane takes part in a rasterop: its size and origin for pxmRasterop
// and a position moved to that origin. Without clipping, the rectangle may
// reach into the border but no further, so the plane is given as its whole
// bordered buffer from the top-left corner.
struct RopPlane {
    int32_t width, height, origin;
    int32_t x, y;
};

// With a border of 32 and no clipping, a width of 100 becomes 164 and x = -32 becomes 0, the first
// border column.
RopPlane ropPlane(const pixr* p, int32_t x, int32_t y, bool noClip) {
    if (!noClip) return RopPlane{p->width, p->height, (int32_t)p->border, x, y};
    const int64_t b = p->border;
    // Positions moved that far right are clipped away anyway.
    auto moved = [&](int32_t v) { return (int32_t)std::min<int64_t>(v + b, INT32_MAX); };
    return RopPlane{p->width + 2 * (int32_t)b, p->height + 2 * (int32_t)b, 0, moved(x), moved(y)};
}

PxmError ropPlanes(int32_t srcX, int32_t srcY, const pixr* s, int32_t op, int32_t dstX,
                   int32_t dstY, int32_t width, int32_t height, pixr* d) {
    const bool noClip = (op & PXM_ROP_NOCLIP) != 0;
    // The no-clip bit is taken out because its effect is already in the planes' sizes and
    // positions.
    const int32_t clipped = op & ~PXM_ROP_NOCLIP;
    const RopPlane dp = ropPlane(d, dstX, dstY, noClip);
    // An operation without a source passes a null pointer and zeros for all source fields.
    const RopPlane sp = s ? ropPlane(s, srcX, srcY, noClip) : RopPlane{0, 0, 0, 0, 0};
    return pxmRasterop(d->data, dp.width, dp.height, dp.origin, dp.origin, dp.x, dp.y, width,
                       height, d->depth, (int32_t)d->bytesPerLine, clipped, s ? s->data : nullptr,
                       sp.width, sp.height, sp.x, sp.y, sp.origin, sp.origin, s ? s->depth : 0,
                       s ? (int32_t)s->bytesPerLine : 0);
}

}  // namespace

extern "C" {

// Plane i of the source goes to plane i of the destination, so a one-plane source is refused for a
// three-plane destination. If a plane fails, the planes before it have already been changed.
PxmError pxmImageRasterop(PxmContext* ctx, int32_t srcX, int32_t srcY, const pixr* source,
                          int32_t op, int32_t dstX, int32_t dstY, int32_t width, int32_t height,
                          pixr* dest) {
    PxmError err = pxmValidateImage(ctx, dest, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_ANY_DEPTH,
                                    PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_ANY_BORDER);
    if (err == PXM_OK && source)
        err = pxmValidateImage(ctx, source, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_ANY_DEPTH,
                               PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_ANY_BORDER);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (source && source->planeCount != dest->planeCount)
        return PXM_FAIL(ctx, PXM_ERR_PLANES_DIFFER);
    for (int32_t i = 0; i < dest->planeCount; ++i) {
        err = ropPlanes(srcX, srcY, source ? pxm::planeOf(source, i) : nullptr, op, dstX, dstY,
                        width, height, pxm::planeOf(dest, i));
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

PxmError pxmGetPixel(PxmContext* ctx, const pixr* image, int32_t x, int32_t y, uint32_t* value) {
    if (!value) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTHS_1248,
                                    PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // The border is not readable through this call, although its pixels exist in the buffer.
    if (x < 0 || x >= image->width || y < 0 || y >= image->height)
        return PXM_FAIL(ctx, PXM_ERR_RECT_OUTSIDE);
    uint32_t* word = nullptr;
    int shift = 0;
    locate(image, x, y, &word, &shift);
    *value = (*word >> shift) & ((1u << image->depth) - 1);
    return PXM_OK;
}

PxmError pxmSetPixel(PxmContext* ctx, pixr* image, int32_t x, int32_t y, uint32_t value) {
    PxmError err =
        pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_1 | PXM_ACCEPT_DEPTH_8,
                         PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    int count = image->planeCount;
    for (int i = 0; i < count; ++i) {
        pixr* p = count > 1 ? image->planes[i] : image;
        // The validator has matched every plane's geometry with the primary's, so a failure here
        // or in the bounds test comes at the first plane, before anything is written.
        if (p->depth != 1 && p->depth != 8) return PXM_FAIL(ctx, PXM_ERR_DEPTH_NOT_ALLOWED);
        if (x < 0 || x >= p->width || y < 0 || y >= p->height)
            return PXM_FAIL(ctx, PXM_ERR_RECT_OUTSIDE);
        uint32_t* word = nullptr;
        int shift = 0;
        locate(p, x, y, &word, &shift);
        // Keeps the word's other pixels: depth 8 with shift 16 gives the mask 0x00FF0000.
        uint32_t mask = ((1u << p->depth) - 1) << shift;
        // At depth 1 any nonzero value sets the pixel, so 2 stores 1; at depth 8 only the low byte
        // counts, so 256 stores 0. Every plane receives the same value.
        uint32_t v = p->depth == 1 ? (value != 0) : (value & 0xFF);
        *word = (*word & ~mask) | (v << shift);
    }
    return PXM_OK;
}

}  // extern "C"
