// ANDing a bilevel image with another enlarged by replication.
#include <pixmill/expand.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>

#include "kernel_internal.h"
#include "pxm_internal.h"

namespace {

// Enlarges a bilevel image by replication and ANDs it into another one. The cores for factors 2, 4
// and 8 share a template that checks the frame, builds a table, runs a row kernel with it and
// frees it. The image-level function derives a factor per axis from the two sizes, copies the
// reference into the output, reduces the work to one common factor and lets a core finish it.
constexpr const char* kSrcFile = "expand2";

bool validFrame(const void* a, const void* b, int32_t fullWidth, int32_t fullHeight) {
    return a && b && fullWidth >= 2 * pxm::kBorder && fullHeight >= 2 * pxm::kBorder;
}

template <typename T, typename Build, typename Kernel>
PxmError expandAnd(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t srcFullWidth,
                   int32_t srcFullHeight, int32_t outStride, Build build, Kernel kernel) {
    if (!validFrame(src, out, srcFullWidth, srcFullHeight)) return PXM_ERR_BAD_ARG;
    T* table = nullptr;
    // An error returns before the table is freed, so build must leave nothing allocated when it
    // fails.
    PxmError err = build(1, &table);
    if (err != PXM_OK) return err;
    kernel(reinterpret_cast<uint32_t*>(pxm::areaOf(out, outStride, 1)), outStride,
           reinterpret_cast<const uint32_t*>(pxm::areaOf(src, srcStride, 1)), srcStride,
           srcFullWidth - 2 * pxm::kBorder, srcFullHeight - 2 * pxm::kBorder, table);
    pxm::heapFree(table);
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmExpandAnd2(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t srcFullWidth,
                       int32_t srcFullHeight, int32_t outStride) {
    return expandAnd<uint16_t>(src, srcStride, out, srcFullWidth, srcFullHeight, outStride,
                               pxmBuildExpandTable2, pxmExpandRows2And);
}
PxmError pxmExpandAnd4(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t srcFullWidth,
                       int32_t srcFullHeight, int32_t outStride) {
    return expandAnd<uint32_t>(src, srcStride, out, srcFullWidth, srcFullHeight, outStride,
                               pxmBuildExpandTable4, pxmExpandRows4And);
}
PxmError pxmExpandAnd8(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t srcFullWidth,
                       int32_t srcFullHeight, int32_t outStride) {
    return expandAnd<uint32_t>(src, srcStride, out, srcFullWidth, srcFullHeight, outStride,
                               pxmBuildExpandTable8, pxmExpandRows8And);
}

}  // extern "C"

namespace {

// The factor k of 1, 2, 4, .., 32 with k * reduced <= full < k * (reduced + 1).
int32_t factorFor(int32_t reduced, int32_t full) {
    if (reduced == full) return 1;
    // For reduced 100 and full 403, 2 fails as 403 is not below 202, and 4 fits as 400 <= 403 <
    // 404. A full of 404 fits no factor and gives 0. The products are 64-bit since 32 * reduced
    // can exceed int32_t.
    for (int32_t f = 2; f <= 32; f *= 2)
        if ((int64_t)f * reduced <= full && full < (int64_t)f * reduced + f) return f;
    return 0;
}

}  // namespace

extern "C" {

PxmError pxmExpandToMatch(PxmContext* ctx, pixr* reference, pixr* reduced, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const pixr *r = nullptr, *s = nullptr;
    PxmError err = pxm::checkImage(ctx, reference, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ONE_PLANE,
                                   PXM_ACCEPT_BORDER_32, &r);
    if (err == PXM_OK)
        err = pxm::checkImage(ctx, reduced, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ONE_PLANE,
                              PXM_ACCEPT_BORDER_32, &s);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // The output may be the reference itself, which is then ANDed in place. Another record over
    // either input's pixels is refused, as writing the output would change an input.
    if (*out && *out != reference &&
        (pxm::sharesBuffer(*out, reference) || pxm::sharesBuffer(*out, reduced)))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    int32_t fx = factorFor(s->width, r->width), fy = factorFor(s->height, r->height);
    if (fx == 0 || fy == 0) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_MISMATCH);
    // Set up before the output is prepared, so that a failing return further down leaves it
    // without keep().
    pxm::CreatedOutput guard(ctx, out);
    int32_t dx = 0, dy = 0;
    err = pxmPrepareOutput(ctx, r->width, r->height, 1, r->xRes, r->yRes, 32, out, &dx, &dy,
                           guard.flag());
    if (err == PXM_OK && *out != reference) err = pxmDuplicateImage(ctx, reference, out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // Equal factors first: the axis with the larger one is enlarged alone.
    pixr* widened = nullptr;
    pixr* mask = reduced;
    // Both factors are powers of two, so the smaller divides the larger: with fx 2 and fy 8 the
    // rows are repeated 4 times, and 2 remains for both axes.
    if (fx != fy) {
        err = fy > fx ? pxmExpandRows(ctx, reduced, fy / fx, &widened)
                      : pxmExpandColumns(ctx, reduced, fx / fy, &widened);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        mask = widened;
        fx = fy = fx < fy ? fx : fy;
    }
    pixr* step = nullptr;
    const pixr* m = mask;
    const pixr* o = *out;
    // Only the mask's own area is ANDed. A 100 x 50 image against a reference of 100 x 101 was
    // enlarged to 100 x 100, so row 100 keeps the reference's pixels.
    if (fx == 1) {
        err = pxmImageRasterop(ctx, 0, 0, mask, PXM_ROP_AND, 0, 0, mask->width, mask->height, *out);
    } else {
        int32_t f = fx;
        // The cores end at 8, so a plain enlargement comes first: 16 is done as 2 then 8, 32 as 4
        // then 8.
        if (f >= 16) {
            err = pxmExpand(ctx, mask, f / 8, &step);
            m = step;
            f = 8;
        }
        if (err == PXM_OK) {
            auto* core = f == 2 ? pxmExpandAnd2 : f == 4 ? pxmExpandAnd4 : pxmExpandAnd8;
            err = core(m->data, (int32_t)m->bytesPerLine, o->data, m->width + 64, m->height + 64,
                       (int32_t)o->bytesPerLine);
        }
    }
    // Released before err is examined, so failure and success share this cleanup; either pointer
    // may still be null.
    pxmDestroyImage(ctx, &step);
    pxmDestroyImage(ctx, &widened);
    if (err == PXM_OK) err = pxm::finishOutput(ctx, *out, r->width, r->height);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    guard.keep();
    return PXM_OK;
}

}  // extern "C"
