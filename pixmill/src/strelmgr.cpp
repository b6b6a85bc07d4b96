// The structuring-element manager: per-context tables and the process-wide
// shared one, with reference counts per standard element.
#include <pixmill/morph.h>
#include <pixmill/strel.h>
#include <pthread.h>

#include "strel_internal.h"

namespace {
constexpr char kSrcFile[] = "strelmgr";

// The shared manager and what only it reaches (its slots and counts, the
// standard elements while they are built or destroyed) change under this
// lock; contexts on several threads load and release through it. A context
// manager's own slots belong to its context's thread.
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
PxmStrelManager* g_shared = nullptr;

// Holds g_lock for a scope (a POSIX mutex: locking throws nothing).
class Locked {
  public:
    Locked() { pthread_mutex_lock(&g_lock); }
    ~Locked() { pthread_mutex_unlock(&g_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

const PxmContext g_heapContext = {{pxmDefaultAlloc, pxmDefaultAlloc},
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

// A manager record with its zeroed slot table over shared (itself when
// shared is null).
PxmError allocManager(PxmContext* ctx, PxmStrelManager* shared, PxmStrelManager** out) {
    auto* m = pxm::newRecord<PxmStrelManager>(ctx);
    if (!m) return PXM_ERR_NO_MEMORY;
    m->slots = pxm::newRecord<PxmStrelSlot>(ctx, PXM_STREL_SLOTS);
    if (!m->slots) {
        pxm::freeRecord(ctx, m);
        return PXM_ERR_NO_MEMORY;
    }
    m->shared = shared ? shared : m;
    *out = m;
    return PXM_OK;
}

void freeManagerRecord(PxmContext* ctx, PxmStrelManager* m) {
    pxm::freeRecord(ctx, m->slots);
    pxm::freeRecord(ctx, m);
}

// Frees the shared manager once no context holds it (under g_lock). It
// holds nothing by then.
void dropContextLocked() {
    if (g_shared && --g_shared->contextCount <= 0) {
        freeManagerRecord(pxm::sharedHeapContext(), g_shared);
        g_shared = nullptr;
    }
}

// Standard element id on the C heap with both plans, made here once so that
// the contexts that share it only ever read it.
PxmError buildShared(int32_t id, PxmStrel** out) {
    PxmContext* heap = pxm::sharedHeapContext();
    PxmError err = pxm::buildStdStrel(heap, id, out);
    if (err != PXM_OK) return err;
    err = pxmCompileDilation(heap, *out, nullptr);
    if (err == PXM_OK) err = pxmCompileErosion(heap, *out, nullptr);
    if (err != PXM_OK) {
        pxmDestroyStrel(heap, out);
        return err;
    }
    (*out)->compileFlag = 0;  // nothing is left to try
    return PXM_OK;
}

}  // namespace

namespace pxm {

PxmContext* sharedHeapContext() {
    return const_cast<PxmContext*>(&g_heapContext);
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
    Locked hold;
    return g_shared;
}

PxmError pxmAllocStrelManager(PxmContext* ctx, PxmStrelManager** out) {
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*out) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    PxmStrelManager* shared = nullptr;
    if (ctx != pxm::sharedHeapContext()) {
        Locked hold;
        shared = g_shared;
    }
    PxmError err = allocManager(ctx, shared, out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmReleaseStdStrel(PxmContext* ctx, PxmStrelManager* manager, int32_t id) {
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    PxmStrelManager* m = manager ? manager : ctx->strelManager;
    if (!m) return PXM_FAIL(ctx, PXM_ERR_NO_STREL_MANAGER);
    if (!validId(id)) return PXM_FAIL(ctx, PXM_ERR_STREL_ID);
    PxmStrelManager* shared = m->shared;
    if (!shared || shared == m) return PXM_FAIL(ctx, PXM_ERR_NO_STREL_MANAGER);
    PxmStrelSlot& own = m->slots[id];
    if (own.count < 1) return PXM_FAIL(ctx, PXM_ERR_NOT_PRESENT);
    --own.count;
    if (own.count == 0) own.strel = nullptr;
    PxmStrel* gone = nullptr;
    {
        Locked hold;
        PxmStrelSlot& common = shared->slots[id];
        if (--common.count <= 0) {
            common.count = 0;
            gone = common.strel;
            common.strel = nullptr;
        }
    }
    // No context reaches an element whose last reference went.
    PxmError err = pxmDestroyStrel(pxm::sharedHeapContext(), &gone);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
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
    if (m->shared == m) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);  // the library frees it
    PxmError err = pxmReleaseAllStdStrels(ctx, m);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    freeManagerRecord(ctx, m);
    *manager = nullptr;
    return PXM_OK;
}

PxmError pxmAttachStrelManager(PxmContext* ctx) {
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    PxmStrelManager* shared = nullptr;
    {
        Locked hold;
        if (!g_shared) {
            PxmError err = allocManager(pxm::sharedHeapContext(), nullptr, &g_shared);
            if (err != PXM_OK) return PXM_FAIL(ctx, err);
            g_shared->contextCount = 0;
        }
        ++g_shared->contextCount;
        shared = g_shared;
    }
    PxmStrelManager* own = nullptr;
    PxmError err = allocManager(ctx, shared, &own);
    if (err != PXM_OK) {
        Locked hold;
        dropContextLocked();
        return PXM_FAIL(ctx, err);
    }
    ctx->strelManager = own;
    return PXM_OK;
}

PxmError pxmLoadStdStrel(PxmContext* ctx, int32_t id) {
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    PxmStrelManager* m = ctx->strelManager;
    if (!m || !m->shared || m->shared == m) return PXM_FAIL(ctx, PXM_ERR_NO_STREL_MANAGER);
    if (!validId(id)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    PxmStrel* s = nullptr;
    {
        Locked hold;
        PxmStrelSlot& common = m->shared->slots[id];
        if (common.count < 1) {
            // First holder in the process: the element is built here, once.
            PxmError err = buildShared(id, &common.strel);
            if (err != PXM_OK) return PXM_FAIL(ctx, err);
            common.count = 0;
        }
        ++common.count;
        s = common.strel;
    }
    PxmStrelSlot& own = m->slots[id];
    ++own.count;
    own.strel = s;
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
    if (!ctx->strelManager) return PXM_FAIL(ctx, PXM_ERR_NO_STREL_MANAGER);
    PxmError err = pxmFreeStrelManager(ctx, &ctx->strelManager);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    Locked hold;
    dropContextLocked();
    return PXM_OK;
}

}  // extern "C"
