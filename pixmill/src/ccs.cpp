// Collected components: gathering them with their runs, drawing them back
// and freeing them.
#include <pixmill/ccs.h>

#include <algorithm>

#include "pxm_internal.h"

namespace {
constexpr char kSrcFile[] = "ccs";
}  // namespace

extern "C" {

// The record and its runs share one block, so a single pxm::heapFree releases both. A zero or
// negative runCount gives a component without runs, and *out is written only on success. The new
// component has a null next, so a caller can link it into a list.
PxmError pxmMakeComponent(int32_t x, int32_t y, int32_t width, int32_t height, int32_t runCount,
                          const PxmRunNode* runList, PxmComponent** out) {
    if (!out) return PXM_ERR_NULL_POINTER;
    size_t n = runCount > 0 ? (size_t)runCount : 0;
    // Bounds n before the size is computed, so that the record plus n runs can neither wrap size_t
    // nor exceed PTRDIFF_MAX.
    if (n > (PTRDIFF_MAX - sizeof(PxmComponent)) / sizeof(PxmComponentRun))
        return PXM_ERR_NO_MEMORY;
    auto* c = static_cast<PxmComponent*>(
        pxm::heapAlloc(sizeof(PxmComponent) + n * sizeof(PxmComponentRun)));
    if (!c) return PXM_ERR_NO_MEMORY;
    c->next = nullptr;
    c->x = x;
    c->y = y;
    c->width = width;
    c->height = height;
    c->runs = reinterpret_cast<PxmComponentRun*>(c + 1);
    size_t i = 0;
    for (const PxmRunNode* r = runList; r && i < n; r = r->next, ++i)
        c->runs[i] = PxmComponentRun{r->start, r->end};
    // Stores the number of runs copied, not the number asked for: with runCount 5 and a list of
    // three nodes it is 3, and nodes beyond runCount are left out.
    c->runCount = (int32_t)i;
    *out = c;
    return PXM_OK;
}

// Callback of pxmCollectComponents, with user holding the address of its collector. The error is
// kept there as well as returned, because the extraction may report only that a callback stopped
// it.
int pxmCollectOneComponent(uintptr_t user, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t pixels, int32_t runs, const PxmRunNode* runList) {
    (void)pixels;
    auto* collector = reinterpret_cast<PxmComponentCollector*>(user);
    PxmComponent* c = nullptr;
    PxmError err = pxmMakeComponent(x, y, width, height, runs, runList, &c);
    if (err != PXM_OK) {
        collector->error = err;
        return PXM_FAIL(collector->ctx, err);
    }
    // Linking at the head reverses the order: components reported as A, B, C end up as C, B, A.
    c->next = collector->head;
    collector->head = c;
    return 0;
}

// On success the caller owns the list and frees it with pxmFreeComponentList; it is null when no
// component was reported. On failure *out keeps its old value.
PxmError pxmCollectComponents(PxmContext* ctx, const pixr* image, int32_t minWidth,
                              int32_t minHeight, int32_t connectivity, PxmComponent** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_1,
                                    PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    PxmComponentCollector collector{ctx, nullptr, PXM_OK};
    int value = 0;
    err = pxmExtractComponents(image->data, (int32_t)image->bytesPerLine, 32, 32, image->width,
                               image->height, minWidth, minHeight, connectivity,
                               reinterpret_cast<uintptr_t>(&collector), pxmCollectOneComponent,
                               &value);
    // A failure inside the callback is passed on as itself.
    if (err == PXM_ERR_CALLBACK_STOP && collector.error != PXM_OK) err = collector.error;
    if (err != PXM_OK) {
        // Components gathered before the failure are still linked here and would leak otherwise.
        pxmFreeComponentList(&collector.head);
        return PXM_FAIL(ctx, err);
    }
    *out = collector.head;
    return PXM_OK;
}

// Runs carry no row number. They are taken from the bottom row upwards and from right to left
// within a row, so the order of the runs must not change. Base coordinates count from the start of
// the buffer, and the clip rectangle is in the same coordinates.
PxmError pxmDrawComponentRuns(uint32_t* base, int32_t stride, const PxmComponent* component,
                              int32_t columnOffset, int32_t rowOffset, int32_t clipX, int32_t clipY,
                              int32_t clipWidth, int32_t clipHeight) {
    if (!base || !component) return PXM_ERR_BAD_ARG;
    const PxmComponentRun* runs = component->runs;
    // Starts on the bottom row: y 40 and height 3 give row 42 before the offset. The 64-bit sums
    // keep large offsets from overflowing.
    int64_t row = (int64_t)component->y + component->height - 1 + rowOffset;
    int64_t left = clipX, right = (int64_t)clipX + clipWidth - 1;
    int64_t top = clipY, bottom = (int64_t)clipY + clipHeight - 1;
    for (int32_t i = 0; i < component->runCount; ++i) {
        // A further run of the same row ends at least two columns before the previous start. After
        // run 50..60, run 40..45 stays on the row since 45 < 49; then 44..52 moves up one, as 52
        // >= 39. This must come before the clip tests, because skipped runs count for the row too.
        if (i > 0 && runs[i].end >= (int64_t)runs[i - 1].start - 1) --row;
        if (row < top || row > bottom) continue;
        int64_t s = std::max<int64_t>((int64_t)runs[i].start + columnOffset, left);
        int64_t e = std::min<int64_t>((int64_t)runs[i].end + columnOffset, right);
        if (s > e) continue;
        pxm::setRowBits(pxm::rowAt(base, (size_t)row, (size_t)stride), s, e);
    }
    return PXM_OK;
}

PxmError pxmDrawComponent(PxmContext* ctx, const PxmComponent* component, int32_t columnOffset,
                          int32_t rowOffset, pixr* image) {
    if (!component) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_1,
                                    PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // The clip starts at 32, 32, past the border, so parts moved outside the image area are cut
    // off rather than drawn into the border.
    err = pxmDrawComponentRuns(image->data, (int32_t)image->bytesPerLine, component, columnOffset,
                               rowOffset, 32, 32, image->width, image->height);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmFreeComponentList(PxmComponent** head) {
    if (!head) return PXM_ERR_NULL_POINTER;
    for (PxmComponent* c = *head; c;) {
        // The link is read before its record is freed. Clearing *head afterwards makes a second
        // call on the same list harmless.
        PxmComponent* next = c->next;
        pxm::heapFree(c);
        c = next;
    }
    *head = nullptr;
    return PXM_OK;
}

}  // extern "C"
