// Library context, allocator sets and the error report.
#include <pixmill/strel.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pxm_internal.h"

namespace {
// Creates and destroys the library context, which carries two sets of allocator callbacks and an
// error handler, and formats the error reports. The context itself comes from the records set and
// goes back through it, after the strel manager has been detached. Zeroed heap blocks and the
// Scratch buffer serve code that may have no context, and the cell row calls build arrays of
// separately allocated rows.
constexpr char kSrcFile[] = "utils1";
}

namespace pxm {

// heapCalloc allocates through this pointer, so a replacement must return blocks that heapFree can
// release.
void* (*heapAlloc)(size_t) = std::malloc;

void* heapCalloc(size_t count, size_t size) {
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) return nullptr;
    // An empty request still gets one byte, so null means failure alone.
    void* block = heapAlloc(bytes ? bytes : 1);
    if (block) std::memset(block, 0, bytes);
    return block;
}

Scratch::Scratch(PxmContext* ctx, size_t count, size_t size) : ctx_(ctx), block_(nullptr) {
    size_t bytes = 0;
    // An empty, overflowing or oversized request leaves the block null. Callers for whom zero is
    // legal must test the size before they take null for out of memory.
    if (__builtin_mul_overflow(count, size, &bytes) || bytes == 0 || bytes > (size_t)PTRDIFF_MAX)
        return;
    block_ = ctx ? callocIn(ctx, PXM_SET_RECORDS, count, size) : heapCalloc(count, size);
}

Scratch::~Scratch() {
    // The branch must match the constructor's, and a context has to outlive its Scratch objects.
    if (ctx_)
        freeRecord(ctx_, block_);
    else
        heapFree(block_);
}

}  // namespace pxm

extern "C" {

void* pxmDefaultAlloc(size_t size, uintptr_t, uintptr_t) {
    // malloc(0) may return null, which callers would take for out of memory.
    return std::malloc(size ? size : 1);
}

void* pxmDefaultCalloc(size_t count, size_t size, uintptr_t, uintptr_t) {
    if (count == 0 || size == 0) return std::calloc(1, 1);
    return std::calloc(count, size);
}

void* pxmDefaultRealloc(void* block, size_t size, uintptr_t, uintptr_t) {
    // A size of 0 could free the block, so one byte is asked for instead.
    return std::realloc(block, size ? size : 1);
}

void pxmDefaultFree(void* block, uintptr_t, uintptr_t) {
    std::free(block);
}

// Returns PXM_OK whatever code it reports, so the caller must return its own error. The text lives
// on this stack frame and is cut at 99 characters; a handler that keeps it must copy it.
PxmError pxmReportError(PxmContext* context, const char* file, long line, long code) {
    if (!context || !context->errorFn) return PXM_OK;
    char text[100];
    std::snprintf(text, sizeof text, "--Pixmill Error-- File:%s Line:%ld Error: %ld\n",
                  file ? file : "", line, code);
    context->errorFn(context->errorUser, text);
    return PXM_OK;
}

PxmError pxmSetAllocators(PxmContext* context, int32_t set, PxmAllocFn alloc, PxmCallocFn calloc,
                          PxmReallocFn realloc, PxmFreeFn free, uintptr_t user) {
    if (!context) return PXM_FAIL(context, PXM_ERR_NO_CONTEXT);
    if (set != 0 && set != 1) return PXM_FAIL(context, PXM_ERR_BAD_ARG);
    // The pointers are stored unchecked; defaults are filled in by pxmCreateContext alone. Blocks
    // still held from the old functions, the context included, would later go to the new free.
    context->alloc[set] = alloc;
    context->calloc[set] = calloc;
    context->realloc[set] = realloc;
    context->free[set] = free;
    context->user[set] = user;
    return PXM_OK;
}

PxmError pxmSetErrorHandler(PxmContext* context, PxmErrorFn errorFn, uintptr_t errorUser) {
    if (!context) return PXM_FAIL(context, PXM_ERR_NO_CONTEXT);
    context->errorFn = errorFn;
    context->errorUser = errorUser;
    return PXM_OK;
}

PxmError pxmCreateContext(PxmAllocFn alloc1, PxmCallocFn calloc1, PxmReallocFn realloc1,
                          PxmFreeFn free1, uintptr_t user1, PxmAllocFn alloc0, PxmCallocFn calloc0,
                          PxmReallocFn realloc0, PxmFreeFn free0, uintptr_t user0,
                          PxmErrorFn errorFn, uintptr_t errorUser, PxmContext** out) {
    if (!out) return PXM_FAIL(nullptr, PXM_ERR_NULL_POINTER);
    // The caller must set *out to null beforehand, which keeps a live context from being
    // overwritten.
    if (*out) return PXM_FAIL(nullptr, PXM_ERR_BAD_ARG);
    PxmCallocFn makeZeroed = calloc0 ? calloc0 : pxmDefaultCalloc;
    auto* ctx = static_cast<PxmContext*>(makeZeroed(1, sizeof(PxmContext), 0, user0));
    if (!ctx) return PXM_FAIL(nullptr, PXM_ERR_NO_MEMORY);

    PxmError err = pxmSetAllocators(ctx, PXM_SET_PIXELS, alloc1 ? alloc1 : pxmDefaultAlloc,
                                    calloc1 ? calloc1 : pxmDefaultCalloc,
                                    realloc1 ? realloc1 : pxmDefaultRealloc,
                                    free1 ? free1 : pxmDefaultFree, user1);
    // Uses the same makeZeroed and user value that allocated the context, so pxmDestroyContext can
    // free it through this set.
    if (err == PXM_OK)
        err = pxmSetAllocators(ctx, PXM_SET_RECORDS, alloc0 ? alloc0 : pxmDefaultAlloc, makeZeroed,
                               realloc0 ? realloc0 : pxmDefaultRealloc,
                               free0 ? free0 : pxmDefaultFree, user0);
    if (err == PXM_OK) err = pxmAttachStrelManager(ctx);
    if (err == PXM_OK) err = pxmSetErrorHandler(ctx, errorFn, errorUser);
    if (err != PXM_OK) {
        pxmReportError(ctx, kSrcFile, __LINE__, err);
        (free0 ? free0 : pxmDefaultFree)(ctx, 0, user0);
        return err;
    }
    *out = ctx;
    return PXM_OK;
}

PxmError pxmDestroyContext(PxmContext** context) {
    if (!context || !*context) return PXM_FAIL(nullptr, PXM_ERR_NO_CONTEXT);
    PxmContext* ctx = *context;
    PxmError err = pxmDetachStrelManager(ctx);
    // If detaching fails, the context stays allocated and the caller's pointer stays valid.
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    ctx->free[PXM_SET_RECORDS](ctx, 0, ctx->user[PXM_SET_RECORDS]);
    *context = nullptr;
    return PXM_OK;
}

PxmError pxmAllocCellRows(PxmContext* context, int32_t cellsPerRow, int32_t rowCount,
                          uint16_t*** out) {
    if (!out) return PXM_FAIL(context, PXM_ERR_NULL_POINTER);
    if (!context || cellsPerRow < 0 || rowCount < 0) return PXM_FAIL(context, PXM_ERR_NO_MEMORY);
    auto** rows = pxm::newRecord<uint16_t*>(context, rowCount ? (size_t)rowCount : 1);
    if (!rows) return PXM_FAIL(context, PXM_ERR_NO_MEMORY);
    for (int32_t r = 0; r < rowCount; ++r) {
        rows[r] = pxm::newRecord<uint16_t>(context, cellsPerRow ? (size_t)cellsPerRow : 1);
        if (!rows[r]) {
            // Rows 0 to r - 1 exist at this point; they and the pointer array are released, and
            // *out is left alone.
            for (int32_t k = 0; k < r; ++k) pxm::freeRecord(context, rows[k]);
            pxm::freeRecord(context, rows);
            return PXM_FAIL(context, PXM_ERR_NO_MEMORY);
        }
    }
    *out = rows;
    return PXM_OK;
}

PxmError pxmFreeCellRows(PxmContext* context, uint16_t*** rows, int32_t rowCount) {
    if (rows && *rows && context)
        for (int32_t r = 0; r < rowCount; ++r) pxm::freeRecord(context, (*rows)[r]);
    return pxm::releaseRecord(context, rows, kSrcFile, __LINE__);
}

}  // extern "C"
