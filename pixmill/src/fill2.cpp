// Element pools and row-run finders of the component scans, and the
// bounding rectangles of 8-connected components.
#include <pixmill/ccs.h>

#include <bit>
#include <cstdlib>
#include <cstring>

#include "pxm_internal.h"

// A block of a pool. The first block is the pool: it holds the free list
// shared by every block of the chain.
struct PxmPool {
    PxmPool* ringNext;
    PxmPool* ringPrev;
    size_t elementSize;
    int32_t perBlock;
    void* (*alloc)(size_t);
    void (*release)(void*);
    void* freeHead;
    PxmPool* nextBlock;
};

namespace {
constexpr char kSrcFile[] = "fill2";

constexpr size_t kHeaderBytes = (sizeof(PxmPool) + 15) & ~size_t{15};

// A zero-filled block whose elements are chained in address order.
PxmPool* newBlock(size_t elementSize, int32_t perBlock, void* (*alloc)(size_t)) {
    size_t bytes = kHeaderBytes + elementSize * (size_t)perBlock;
    auto* b = static_cast<PxmPool*>(alloc(bytes));
    if (!b) return nullptr;
    std::memset(b, 0, bytes);
    auto* first = reinterpret_cast<uint8_t*>(b) + kHeaderBytes;
    for (int32_t i = 0; i + 1 < perBlock; ++i) {
        void* next = first + (size_t)(i + 1) * elementSize;
        std::memcpy(first + (size_t)i * elementSize, &next, sizeof next);
    }
    b->ringNext = b->ringPrev = b;
    b->elementSize = elementSize;
    b->perBlock = perBlock;
    b->alloc = alloc;
    b->release = pxm::heapFree;
    b->freeHead = first;
    return b;
}

// Calls emit(start, end) for every run of set pixels of columns
// first..last of the row; stops with emit's first non-zero result.
template <typename Emit>
PxmError forEachRun(const uint32_t* row, int32_t last, int32_t first, Emit emit) {
    if (last < first) return PXM_OK;
    const int32_t wFirst = first >> 5, wLast = last >> 5;
    const uint32_t lastMask = pxm::tailMask(last);
    bool inRun = false;
    int32_t start = 0;
    for (int32_t wi = wFirst; wi <= wLast; ++wi) {
        uint32_t word = row[wi];
        if (wi == wFirst) word &= pxm::headMask(first);
        if (wi == wLast) word &= lastMask;
        // bits holds the word in the sense searched for: set pixels outside
        // a run, clear pixels inside one.
        uint32_t bits = inRun ? ~word : word;
        while (bits) {
            int b = std::countl_zero(bits);
            if (!inRun) {
                start = wi * 32 + b;
            } else {
                PxmError err = emit(start, wi * 32 + b - 1);
                if (err != PXM_OK) return err;
            }
            inRun = !inRun;
            bits = ~bits & (0xFFFFFFFFu >> b);
        }
    }
    if (inRun) return emit(start, last);
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmPoolCreate(PxmPool** pool, size_t elementSize, int32_t perBlock) {
    if (!pool || perBlock < 1 || elementSize < sizeof(void*)) return PXM_ERR_BAD_ARG;
    // Checked before the rounding, which would wrap for sizes near the top.
    if (elementSize > (PTRDIFF_MAX - kHeaderBytes) / (size_t)perBlock - alignof(void*))
        return PXM_ERR_BAD_ARG;
    elementSize = (elementSize + alignof(void*) - 1) & ~(alignof(void*) - 1);
    PxmPool* b = newBlock(elementSize, perBlock, pxm::heapAlloc);
    if (!b) return PXM_ERR_NO_MEMORY;
    *pool = b;
    return PXM_OK;
}

PxmError pxmPoolGet(PxmPool* pool, void** element) {
    if (!pool || !element) return PXM_ERR_BAD_ARG;
    void* e = pool->freeHead;
    void* next = nullptr;
    std::memcpy(&next, e, sizeof next);
    if (!next) {
        // The last free element: grow now, so that the list never runs dry.
        PxmPool* b = newBlock(pool->elementSize, pool->perBlock, pool->alloc);
        if (!b) return PXM_ERR_NO_MEMORY;
        b->nextBlock = pool->nextBlock;
        pool->nextBlock = b;
        b->ringNext = pool->ringNext;
        b->ringPrev = pool;
        pool->ringNext->ringPrev = b;
        pool->ringNext = b;
        next = b->freeHead;
        b->freeHead = nullptr;
    }
    pool->freeHead = next;
    *element = e;
    return PXM_OK;
}

void pxmPoolPut(PxmPool* pool, void** element) {
    if (!pool || !element || !*element) return;
    std::memcpy(*element, &pool->freeHead, sizeof(void*));
    pool->freeHead = *element;
    *element = nullptr;
}

void pxmPoolDestroy(PxmPool** pool) {
    if (!pool || !*pool) return;
    PxmPool* b = *pool;
    void (*release)(void*) = b->release;
    while (b) {
        PxmPool* next = b->nextBlock;
        release(b);
        b = next;
    }
    *pool = nullptr;
}

PxmError pxmRowRunsToList(const uint32_t* row, int32_t lastColumn, int32_t firstColumn,
                          PxmRunNode* first, PxmPool* pool) {
    if (!first || !pool || !row || firstColumn < 0) return PXM_ERR_BAD_ARG;
    PxmRunNode* node = first;
    // Moves to the node after the one just written, taking one from the
    // pool at the end of the list.
    auto advance = [&]() -> PxmError {
        if (!node->next) {
            void* e = nullptr;
            PxmError err = pxmPoolGet(pool, &e);
            if (err != PXM_OK) return err;
            auto* n = static_cast<PxmRunNode*>(e);
            n->next = nullptr;
            node->next = n;
        }
        node = node->next;
        return PXM_OK;
    };
    PxmError err = forEachRun(row, lastColumn, firstColumn, [&](int32_t s, int32_t e) {
        node->start = s;
        node->end = e;
        node->owner = nullptr;
        return advance();
    });
    node->start = node->end = PXM_RUN_TAIL_COLUMN;
    node->owner = nullptr;
    return err;
}

PxmError pxmRowRunsToArray(const uint32_t* row, int32_t lastColumn, int32_t firstColumn,
                           int32_t* pairs, int32_t capacity, int32_t offset, int32_t** end) {
    if (!row || !pairs || capacity <= 0 || !end || firstColumn < 0) return PXM_ERR_BAD_ARG;
    int32_t* p = pairs;
    int32_t* stop = pairs + 2 * (size_t)capacity;
    PxmError err = forEachRun(row, lastColumn, firstColumn, [&](int32_t s, int32_t e) {
        if (p == stop) return PXM_ERR_LIST_FULL;
        p[0] = s + offset;
        p[1] = e + offset;
        p += 2;
        return PXM_OK;
    });
    *end = p;
    return err;
}

PxmError pxmFindComponentRects(PxmContext* ctx, const pixr* image, int32_t minWidth,
                               int32_t minHeight, PxmRect** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const pixr* p = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ANY_PLANES,
                                   PXM_ACCEPT_BORDER_32, &p);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    PxmRectCollector collector{ctx, nullptr, PXM_OK};
    int value = 0;
    err = pxmScanComponents(p->data, (int32_t)p->bytesPerLine, 32, 32, p->width, p->height,
                            minWidth, minHeight, PXM_CONNECT_8,
                            reinterpret_cast<uintptr_t>(&collector), pxmAddComponentRect, &value);
    // A failure inside the callback is passed on as itself.
    if (err == PXM_ERR_CALLBACK_STOP && collector.error != PXM_OK) err = collector.error;
    if (err != PXM_OK) {
        pxmDestroyRectList(ctx, &collector.head);
        return PXM_FAIL(ctx, err);
    }
    *out = collector.head;
    return PXM_OK;
}

}  // extern "C"
