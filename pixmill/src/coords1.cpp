// Point lists: a record and two arrays of coordinates.
#include <pixmill/crop.h>

#include "pxm_internal.h"

namespace {

// Creates and frees point lists whose x and y arrays are allocated apart from the record and
// released with it.
constexpr char kSrcFile[] = "coords1";

}  // namespace

extern "C" {

PxmError pxmCreatePointList(PxmContext* ctx, int32_t capacity, PxmPointList** out) {
    if (capacity <= 0 || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    auto* list = pxm::newRecord<PxmPointList>(ctx);
    if (!list) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    list->x = pxm::newRecord<int32_t>(ctx, (size_t)capacity);
    // Y is tried only after x succeeds, so the single test below catches either failure.
    list->y = list->x ? pxm::newRecord<int32_t>(ctx, (size_t)capacity) : nullptr;
    if (!list->y) {
        pxm::freeRecord(ctx, list->x);
        pxm::freeRecord(ctx, list);
        return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    }
    list->capacity = capacity;
    // A new list is a ring of one, linked to itself.
    list->next = list;
    list->previous = list;
    *out = list;
    return PXM_OK;
}

PxmError pxmFreePointList(PxmContext* ctx, PxmPointList** list) {
    if (!list || !*list) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    // The arrays go first, as their pointers live in the record.
    pxm::freeRecord(ctx, (*list)->x);
    pxm::freeRecord(ctx, (*list)->y);
    pxm::freeRecord(ctx, *list);
    *list = nullptr;
    return PXM_OK;
}

}  // extern "C"
