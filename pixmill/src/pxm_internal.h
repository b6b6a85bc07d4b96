// What the library's sources share, in four parts: reports; memory from a
// context's allocator sets and from the C heap; image records (planes,
// validation with the primary plane, buffers shared between images); the
// output protocol's guard and rectangle areas. Kernels that need none of it
// include pxm_words.h alone.
#pragma once

#include <pixmill/context.h>
#include <pixmill/pixr.h>
#include <pixmill/rect.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pxm_words.h"

namespace pxm {

// ---- Reports ----

// Reports code under file and line and returns it.
inline PxmError fail(PxmContext* ctx, const char* file, long line, PxmError code) {
    pxmReportError(ctx, file, line, code);
    return code;
}

// Each source file defines kSrcFile, the name its reports carry.
#define PXM_FAIL(ctx, code) ::pxm::fail((ctx), kSrcFile, __LINE__, (code))

// ---- Memory ----

// Allocation through one of the context's sets; null without a context.
inline void* allocIn(PxmContext* ctx, int set, size_t size) {
    return ctx ? ctx->alloc[set](size, 0, ctx->user[set]) : nullptr;
}
inline void* callocIn(PxmContext* ctx, int set, size_t count, size_t size) {
    return ctx ? ctx->calloc[set](count, size, 0, ctx->user[set]) : nullptr;
}
inline void* reallocIn(PxmContext* ctx, int set, void* block, size_t size) {
    return ctx ? ctx->realloc[set](block, size, 0, ctx->user[set]) : nullptr;
}
inline void freeIn(PxmContext* ctx, int set, void* block) {
    if (ctx && block) ctx->free[set](block, 0, ctx->user[set]);
}

// Zeroed records and tables of the record set.
template <typename T>
inline T* newRecord(PxmContext* ctx, size_t count = 1) {
    return static_cast<T*>(callocIn(ctx, PXM_SET_RECORDS, count, sizeof(T)));
}
inline void freeRecord(PxmContext* ctx, void* block) {
    freeIn(ctx, PXM_SET_RECORDS, block);
}

// The destroyer of a single block handed out from the record set: frees
// *block through ctx and clears it. PXM_ERR_NULL_POINTER for a null
// pointer, PXM_OK for an empty one, PXM_ERR_NO_CONTEXT (nothing freed)
// without a context; failures are reported under file and line.
template <typename T>
PxmError releaseRecord(PxmContext* ctx, T** block, const char* file, long line) {
    if (!block) return fail(ctx, file, line, PXM_ERR_NULL_POINTER);
    if (!*block) return PXM_OK;
    if (!ctx) return fail(ctx, file, line, PXM_ERR_NO_CONTEXT);
    freeRecord(ctx, *block);
    *block = nullptr;
    return PXM_OK;
}

// The C heap: working storage of cores that take no context, and the blocks
// that raw cores hand out, where the library keeps them off the allocator
// sets. Every such allocation goes through heapAlloc, which tests replace
// to make it fail; blocks go back with heapFree (std::free).
extern void* (*heapAlloc)(size_t bytes);
// count x size zeroed bytes; null when memory runs out or the size overflows.
void* heapCalloc(size_t count, size_t size);
inline void heapFree(void* block) {
    std::free(block);
}

// Zeroed scratch of one call: from the context's record set when the call
// has a context, else from the C heap; none for zero bytes (or when memory
// runs out). Freed when it goes out of scope.
class Scratch {
  public:
    Scratch(PxmContext* ctx, size_t count, size_t size);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    template <typename T>
    T* as() const {
        return static_cast<T*>(block_);
    }
    explicit operator bool() const { return block_ != nullptr; }

  private:
    PxmContext* ctx_;
    void* block_;
};

// ---- Image records ----

// Address of pixel (0, 0) of a single-plane record.
inline uint32_t* originOf(const pixr* img) {
    auto* base = reinterpret_cast<uint8_t*>(img->data);
    return reinterpret_cast<uint32_t*>(base + (size_t)img->border * img->bytesPerLine +
                                       (size_t)img->border * (size_t)img->depth / 8);
}

// Plane i of a record (the record itself for a single plane).
inline pixr* planeOf(pixr* img, int32_t i) {
    return img->planeCount > 1 ? img->planes[i] : img;
}
inline const pixr* planeOf(const pixr* img, int32_t i) {
    return img->planeCount > 1 ? img->planes[i] : img;
}

// Index of the primary plane of a multi-plane record: plane 1 when plane 0
// has colour model 1 or 2, else plane 0.
inline int32_t primaryIndex(const pixr* img) {
    const pixr* p0 = img->planes[0];
    return (p0 && (p0->colorModel == 1 || p0->colorModel == 2)) ? 1 : 0;
}

// The primary plane of a record the validator passed.
inline const pixr* primaryOf(const pixr* img) {
    return img->planeCount > 1 ? img->planes[primaryIndex(img)] : img;
}
inline pixr* primaryOf(pixr* img) {
    return img->planeCount > 1 ? img->planes[primaryIndex(img)] : img;
}

// The record's shape with any masks (plane count, primary plane, depth,
// border, layout flag), without the checks of its planes and pixels: what
// record edits need, which may pass through inconsistent states.
PxmError checkRecord(const pixr* img);

// Validates img (layout flag 0 and the given masks) and gives its primary
// plane. Reports nothing: the entry does.
PxmError checkImage(PxmContext* ctx, const pixr* img, uint32_t depths, uint32_t planes,
                    uint32_t borders, const pixr** primary);
PxmError checkImage(PxmContext* ctx, pixr* img, uint32_t depths, uint32_t planes, uint32_t borders,
                    pixr** primary);

// Whether a plane of a lies over a pixel buffer of a plane of b. An output
// that shares an input's pixels but is not that input is refused, since
// writing it would change what is still to be read.
bool sharesBuffer(const pixr* a, const pixr* b);

// ---- Output protocol and rectangles ----

// After an operation wrote a width x height result at the origin of out:
// clears what landed in the border of a smaller output and the pixels of a
// larger output that lie outside the result.
PxmError finishOutput(PxmContext* ctx, pixr* out, int32_t width, int32_t height);

// Destroys the output that a call created (*out) when the call leaves
// without keep(): every path out of a failing entry gives it back.
class CreatedOutput {
  public:
    CreatedOutput(PxmContext* ctx, pixr** out) : ctx_(ctx), out_(out) {}
    ~CreatedOutput() {
        if (created_) pxmDestroyImage(ctx_, out_);
    }
    CreatedOutput(const CreatedOutput&) = delete;
    CreatedOutput& operator=(const CreatedOutput&) = delete;
    // The output preparation's "created" flag.
    int32_t* flag() { return &created_; }
    bool created() const { return created_ != 0; }
    void keep() { created_ = 0; }

  private:
    PxmContext* ctx_;
    pixr** out_;
    int32_t created_ = 0;
};

// Part of an image an operation works on.
struct Area {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// The area a rectangle (null: the whole image) selects of the primary plane
// p. A rectangle not wholly inside the image gives notInside (each family
// names its code: PXM_ERR_BAD_ARG for the diffusions, PXM_ERR_RECT_OUTSIDE
// for dithering); one smaller than 1 x 1 gives PXM_ERR_RECT_OUTSIDE.
PxmError rectArea(const pixr* p, const PxmRect* rect, PxmError notInside, Area* area);

}  // namespace pxm
