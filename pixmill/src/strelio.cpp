// Structuring-element records.
#include <pixmill/strel.h>

#include "pxm_internal.h"

namespace {
// Creates and frees the element record, its rows of cells and its two compiled plans;
// pxmDestroyStrel releases all three and clears the caller's pointer.
constexpr char kSrcFile[] = "strelio";
}

extern "C" {

PxmError pxmCreateStrel(PxmContext* ctx, int32_t width, int32_t height, PxmStrel** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    *out = nullptr;
    if (width < 1 || height < 1) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    auto* s = pxm::newRecord<PxmStrel>(ctx);
    if (!s) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    s->width = width;
    s->height = height;
    s->kind = PXM_STREL_KIND_CUSTOM;
    PxmError err = pxmAllocCellRows(ctx, width, height, &s->cells);
    if (err != PXM_OK) {
        pxm::freeRecord(ctx, s);
        return PXM_FAIL(ctx, err);
    }
    // Set while plans may still need compiling; the manager clears it after compiling both for a
    // shared element.
    s->compileFlag = 1;
    *out = s;
    return PXM_OK;
}

PxmError pxmFreeStrelCode(PxmContext* ctx, PxmStrel* strel) {
    if (!strel) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pxm::freeRecord(ctx, strel->erosionCode);
    pxm::freeRecord(ctx, strel->dilationCode);
    // Cleared so that a later destroy does not free the plans again.
    strel->erosionCode = nullptr;
    strel->dilationCode = nullptr;
    return PXM_OK;
}

PxmError pxmDestroyStrel(PxmContext* ctx, PxmStrel** strel) {
    if (!strel) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmStrel* s = *strel;
    // A null element succeeds even without a context.
    if (!s) return PXM_OK;
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    // Rows and plans are reached through s, so the record itself goes last.
    pxmFreeCellRows(ctx, &s->cells, s->height);
    pxmFreeStrelCode(ctx, s);
    pxm::freeRecord(ctx, s);
    *strel = nullptr;
    return PXM_OK;
}

}  // extern "C"
