// Whole-image grey diffusion to bilevel (8- and 4-bit sources), the driver
// shared with the 2-bit diffusion, and the inverse colour map.
#include <pixmill/floyd.h>
#include <pixmill/progress.h>
#include <pixmill/props.h>

#include "floyd_internal.h"
#include "pxm_internal.h"

namespace {
// Turns a rectangle of an 8- or 4-bit image into a 1- or 2-bit one, and builds a table from 12-bit
// colour to nearest palette index. The two grey entries only pick depths and call the shared
// driver, which checks its input, prepares the output and then runs row by row. One pending row
// links the steps: it is primed with the first source row, and each step then writes an output row
// while taking in the next source row.
constexpr char kSrcFile[] = "floyd1";
}  // namespace

namespace pxm::floyd {

PxmError diffuseImage(PxmContext* ctx, const char* file, int32_t srcDepth, int32_t outDepth,
                      const pixr* source, const PxmRect* rect, const uint8_t* tone, pixr** out) {
    auto fail = [&](long line, PxmError code) { return pxm::fail(ctx, file, line, code); };
    if (!source || !tone || !out) return fail(__LINE__, PXM_ERR_NULL_POINTER);
    const bool four = srcDepth == 4;
    PxmError err = pxmValidateImage(ctx, source, PXM_ACCEPT_FLAG_0,
                                    four ? PXM_ACCEPT_DEPTH_4 : PXM_ACCEPT_DEPTH_8,
                                    PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return fail(__LINE__, err);
    pxm::Area a;
    err = pxm::rectArea(source, rect, PXM_ERR_BAD_ARG, &a);
    if (err != PXM_OK) return fail(__LINE__, err);
    const int32_t x = a.x, y = a.y, w = a.width, h = a.height;
    if (*out) {
        err = pxmValidateImage(ctx, *out, PXM_ACCEPT_FLAG_0,
                               outDepth == 1 ? PXM_ACCEPT_DEPTH_1 : PXM_ACCEPT_DEPTH_2,
                               PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
        if (err != PXM_OK) return fail(__LINE__, err);
    }
    // Allocated before the output is prepared, so running out of memory here leaves the caller's
    // output as it was.
    pxm::Scratch pendingRow(nullptr, pxmFloydPendingBytes(w), 1);
    if (!pendingRow) return fail(__LINE__, PXM_ERR_NO_MEMORY);
    uint8_t* pending = pendingRow.as<uint8_t>();
    int32_t dx = 0, dy = 0;
    pxm::CreatedOutput made(ctx, out);
    err = pxmPrepareOutput(ctx, w, h, outDepth, source->xRes, source->yRes, 32, out, &dx, &dy,
                           made.flag());
    if (err != PXM_OK) return fail(__LINE__, err);
    uint8_t maps[512];
    // Only the 4-bit calls read maps; for 8-bit sources it stays unset and tone is passed
    // directly.
    if (four) pxmFloydNibbleMaps(tone, maps);
    const uint32_t* src = pxm::originOf(source);
    const size_t srcStride = source->bytesPerLine;
    uint32_t* dst = pxm::originOf(*out);
    const size_t dstStride = (*out)->bytesPerLine;
    // Priming must come before the loop, since step i writes output row i from what is already
    // pending. With y = 10 and h = 3, row 10 is primed and the steps take in rows 11, 12 and 13.
    if (four)
        pxmFloydPrime4(pending, w, pxm::rowAt(src, (size_t)y, srcStride), x, maps);
    else
        pxmFloydPrime8(pending, w, pxm::rowAt(src, (size_t)y, srcStride), x, tone);
    for (int32_t i = 0; i < h; ++i) {
        // The last row diffuses into the row below the rectangle (or the
        // bottom border), which is never written.
        const uint32_t* next = pxm::rowAt(src, (size_t)y + i + 1, srcStride);
        uint32_t* row = pxm::rowAt(dst, (size_t)i, dstStride);
        if (four)
            pxmFloydStep4(pending, w, next, x, maps, row);
        else if (outDepth == 2)
            pxmFloydStep8To2(pending, w, next, x, tone, row);
        else
            pxmFloydStep8(pending, w, next, x, tone, row);
        // A nonzero answer stops the run after row i is written; the cleanup below still runs.
        if (ZiReportProgress() != 0) {
            err = PXM_ERR_CANCELLED;
            break;
        }
    }
    pxmClearRowPadding(dst, w, h, (int32_t)dstStride, outDepth);
    // A reused output gets a clear border also when the run stopped; a
    // created one is destroyed then.
    if (err == PXM_OK || !made.created()) {
        PxmError finish = pxm::finishOutput(ctx, *out, w, h);
        // An earlier cancel code wins over a failure while finishing.
        if (err == PXM_OK) err = finish;
    }
    if (err != PXM_OK) return fail(__LINE__, err);
    // Reached only on success; on the error returns above, an output created here is still owned
    // by made and is destroyed.
    made.keep();
    return PXM_OK;
}

}  // namespace pxm::floyd

extern "C" {

PxmError pxmFloydGrey8ToBilevel(PxmContext* ctx, const pixr* source, const PxmRect* rect,
                                const uint8_t* tone, pixr** out) {
    return pxm::floyd::diffuseImage(ctx, kSrcFile, 8, 1, source, rect, tone, out);
}

PxmError pxmFloydGrey4ToBilevel(PxmContext* ctx, const pixr* source, const PxmRect* rect,
                                const uint8_t* tone, pixr** out) {
    return pxm::floyd::diffuseImage(ctx, kSrcFile, 4, 1, source, rect, tone, out);
}

PxmError pxmCreateInverseColorMap(PxmContext* ctx, const PxmPalette* palette, uint8_t** map) {
    if (!palette || !map) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // The caller must pass a null *map, so an existing table is never overwritten.
    if (*map) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    const int32_t count = palette->count;
    if (count > 256) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);  // indexes are bytes
    if (count > 0 && !palette->entries) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    auto* cells = pxm::newRecord<uint8_t>(ctx, 4096);
    if (!cells) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    const uint8_t* e = palette->entries;
    for (int32_t cell = 0; cell < 4096 && count > 0; ++cell) {
        // Four bits per component, scaled to the low end of each 16-wide step: cell 0xA3F gives
        // 160, 48, 240.
        const int32_t c0 = (cell >> 8) * 16, c1 = (cell >> 4 & 15) * 16, c2 = (cell & 15) * 16;
        int32_t best = 0, bestDist = 0x7FFFFFFF;
        for (int32_t k = 0; k < count; ++k) {
            // Entries are four bytes apart; only the first three count towards the distance.
            const uint8_t* p = e + 4 * (size_t)k;
            int32_t d0 = c0 - p[0], d1 = c1 - p[1], d2 = c2 - p[2];
            int32_t dist = d0 * d0 + d1 * d1 + d2 * d2;
            // The strict comparison keeps the lowest index when entries are equally near or
            // duplicated.
            if (dist < bestDist) bestDist = dist, best = k;
        }
        cells[cell] = (uint8_t)best;
    }
    *map = cells;
    return PXM_OK;
}

PxmError pxmDestroyInverseColorMap(PxmContext* ctx, uint8_t** map) {
    return pxm::releaseRecord(ctx, map, kSrcFile, __LINE__);
}

}  // extern "C"
