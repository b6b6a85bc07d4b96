// The structuring-element manager: per-context tables and the process-wide
// shared one, with reference counts per standard element.
#include <pixmill/strel.h>

#include "morph_internal.h"
#include "pxm_internal.h"
#include "strel_internal.h"

namespace {
constexpr char kSrcFile[] = "strelmgr";

PxmStrelManager* g_shared = nullptr;

PxmContext g_heapContext = {{pxmDefaultAlloc, pxmDefaultAlloc},
                            {pxmDefaultCalloc, pxmDefaultCalloc},
                            {pxmDefaultRealloc, pxmDefaultRealloc},
                            {pxmDefaultFree, pxmDefaultFree},
                            {0, 0},
                            nullptr,
                            nullptr,
                            0};

bool validId(int32_t id) {
    return id >= PXM_STD_STREL_FIRST && id <= PXM_STD_STREL_LAST;
}

}  // namespace

namespace pxm {

PxmContext* sharedHeapContext() {
    return &g_heapContext;
}

PxmError loadStdSet(PxmContext* ctx, int32_t first, int32_t last, uint32_t PxmStrelManager::*flag,
                    const char* file) {
    if (!ctx) return fail(ctx, file, __LINE__, PXM_ERR_NO_CONTEXT);
    PxmStrelManager* m = ctx->strelManager;
    if (!m) return fail(ctx, file, __LINE__, PXM_ERR_NO_STREL_MANAGER);
    if (m->*flag) return PXM_OK;
    for (int32_t id = first; id <= last; ++id) {
        PxmError err = pxmLoadStdStrel(ctx, id);
        if (err != PXM_OK) {
            // Give back what this load took; the ids before id are held.
            for (int32_t k = first; k < id; ++k) pxmReleaseStdStrel(ctx, m, k);
            m->*flag = 0;
            return fail(ctx, file, __LINE__, err);
        }
    }
    m->*flag = 1;
    return PXM_OK;
}

PxmError freeStdSet(PxmContext* ctx, int32_t first, int32_t last, uint32_t PxmStrelManager::*flag,
                    const char* file) {
    if (!ctx) return fail(ctx, file, __LINE__, PXM_ERR_NO_CONTEXT);
    PxmStrelManager* m = ctx->strelManager;
    if (!m) return fail(ctx, file, __LINE__, PXM_ERR_NO_STREL_MANAGER);
    for (int32_t id = first; id <= last; ++id) {
        PxmError err = pxmReleaseStdStrel(ctx, m, id);
        if (err != PXM_OK) return fail(ctx, file, __LINE__, err);
    }
    m->*flag = 0;
    return PXM_OK;
}

}  // namespace pxm

extern "C" {

PxmStrelManager* pxmSharedStrelManager(void) {
    return g_shared;
}

PxmError pxmAllocStrelManager(PxmContext* ctx, PxmStrelManager** out) {
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*out) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    auto* m = pxm::newRecord<PxmStrelManager>(ctx);
    if (!m) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    m->slots = pxm::newRecord<PxmStrelSlot>(ctx, PXM_STREL_SLOTS);
    if (!m->slots) {
        pxm::freeRecord(ctx, m);
        return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    }
    m->shared = (ctx == pxm::sharedHeapContext()) ? m : g_shared;
    *out = m;
    return PXM_OK;
}

PxmError pxmReleaseStdStrel(PxmContext* ctx, PxmStrelManager* manager, int32_t id) {
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    PxmStrelManager* m = manager ? manager : ctx->strelManager;
    if (!m) return PXM_FAIL(ctx, PXM_ERR_NO_STREL_MANAGER);
    if (!validId(id)) return PXM_FAIL(ctx, PXM_ERR_STREL_ID);
    PxmStrelManager* shared = m->shared;
    if (!shared) return PXM_FAIL(ctx, PXM_ERR_NO_STREL_MANAGER);
    PxmStrelSlot& own = m->slots[id];
    if (own.count < 1) return PXM_FAIL(ctx, PXM_ERR_NOT_PRESENT);
    PxmStrelSlot& common = shared->slots[id];
    --own.count;
    if (own.count == 0) own.strel = nullptr;
    if (&common == &own) return PXM_OK;
    --common.count;
    if (common.count <= 0) {
        common.count = 0;
        PxmStrel* s = common.strel;
        common.strel = nullptr;
        PxmError err = pxmDestroyStrel(pxm::sharedHeapContext(), &s);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

PxmError pxmReleaseAllStdStrels(PxmContext* ctx, PxmStrelManager* manager) {
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    if (!manager) return PXM_FAIL(ctx, PXM_ERR_NO_STREL_MANAGER);
    for (int32_t id = PXM_STD_STREL_FIRST; id <= PXM_STD_STREL_LAST; ++id) {
        while (manager->slots[id].count > 0) {
            PxmError err = pxmReleaseStdStrel(ctx, manager, id);
            if (err != PXM_OK) return PXM_FAIL(ctx, err);
        }
    }
    manager->baseLoaded = 0;
    manager->extraLoaded = 0;
    return PXM_OK;
}

PxmError pxmFreeStrelManager(PxmContext* ctx, PxmStrelManager** manager) {
    if (!manager) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmStrelManager* m = *manager;
    if (!m) return PXM_OK;
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    if (m->shared != m) {
        PxmError err = pxmReleaseAllStdStrels(ctx, m);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    pxm::freeRecord(ctx, m->slots);
    pxm::freeRecord(ctx, m);
    *manager = nullptr;
    return PXM_OK;
}

PxmError pxmAttachStrelManager(PxmContext* ctx) {
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    bool madeShared = false;
    if (!g_shared) {
        PxmError err = pxmAllocStrelManager(pxm::sharedHeapContext(), &g_shared);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        g_shared->contextCount = 0;
        madeShared = true;
    }
    PxmStrelManager* own = nullptr;
    PxmError err = pxmAllocStrelManager(ctx, &own);
    if (err != PXM_OK) {
        if (madeShared) pxmFreeStrelManager(pxm::sharedHeapContext(), &g_shared);
        return PXM_FAIL(ctx, err);
    }
    ++g_shared->contextCount;
    ctx->strelManager = own;
    return PXM_OK;
}

PxmError pxmLoadStdStrel(PxmContext* ctx, int32_t id) {
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    PxmStrelManager* m = ctx->strelManager;
    if (!m || !m->shared) return PXM_FAIL(ctx, PXM_ERR_NO_STREL_MANAGER);
    if (!validId(id)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    PxmStrelSlot& own = m->slots[id];
    PxmStrelSlot& common = m->shared->slots[id];
    if (!own.strel && common.count < 1) {
        // First holder in the process: the element lives on the C heap.
        PxmStrel* s = nullptr;
        PxmError err = pxm::buildStdStrel(pxm::sharedHeapContext(), id, &s);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        common.strel = s;
        common.count = 0;
    }
    ++common.count;
    ++own.count;
    own.strel = common.strel;
    return PXM_OK;
}

PxmError pxmGetStdStrel(PxmContext* ctx, int32_t id, PxmStrel** out) {
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    PxmStrelManager* m = ctx->strelManager;
    if (!m) return PXM_FAIL(ctx, PXM_ERR_NO_STREL_MANAGER);
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*out) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (id < PXM_STD_STREL_FIRST || id > PXM_STREL_KIND_CUSTOM)
        return PXM_FAIL(ctx, PXM_ERR_STREL_ID);
    if (!m->slots[id].strel) return PXM_FAIL(ctx, PXM_ERR_STREL_NOT_BUILT);
    *out = m->slots[id].strel;
    return PXM_OK;
}

PxmError pxmDetachStrelManager(PxmContext* ctx) {
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    if (!ctx->strelManager || !g_shared) return PXM_FAIL(ctx, PXM_ERR_NO_STREL_MANAGER);
    PxmError err = pxmFreeStrelManager(ctx, &ctx->strelManager);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (--g_shared->contextCount <= 0) pxmFreeStrelManager(pxm::sharedHeapContext(), &g_shared);
    return PXM_OK;
}

}  // extern "C"
