// Helpers shared by the library's sources: reporting and allocation through
// the context's sets.
#pragma once

#include <pixmill/context.h>

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "pixel words are stored little-endian");

namespace pxm {

// Reports code under file and line and returns it.
inline PxmError fail(PxmContext* ctx, const char* file, long line, PxmError code) {
    pxmReportError(ctx, file, line, code);
    return code;
}

// Allocation through a set; null without a context.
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

// Records and tables (set 0).
template <typename T>
inline T* newRecord(PxmContext* ctx, size_t count = 1) {
    return static_cast<T*>(callocIn(ctx, PXM_SET_RECORDS, count, sizeof(T)));
}
inline void freeRecord(PxmContext* ctx, void* block) { freeIn(ctx, PXM_SET_RECORDS, block); }

// Address of row y of a buffer with the given stride in bytes.
inline uint32_t* rowAt(void* base, size_t y, size_t stride) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(base) + y * stride);
}
inline const uint32_t* rowAt(const void* base, size_t y, size_t stride) {
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(base) + y * stride);
}

}  // namespace pxm

// Each source file defines kSrcFile, the name its reports carry.
#define PXM_FAIL(ctx, code) ::pxm::fail((ctx), kSrcFile, __LINE__, (code))

#include <pixmill/pixr.h>

namespace pxm {

// Address of pixel (0, 0) of a single-plane record.
inline uint32_t* originOf(const pixr* img) {
    auto* base = reinterpret_cast<uint8_t*>(img->data);
    return reinterpret_cast<uint32_t*>(base + (size_t)img->border * img->bytesPerLine +
                                       (size_t)img->border * (size_t)img->depth / 8);
}

// Mask of the valid (high) bits in the last word of a row of width pixels.
inline uint32_t lastWordMask(int32_t width, int32_t depth) {
    int32_t bits = (int32_t)(((int64_t)width * depth) & 31);
    return bits == 0 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
}

// Words holding the pixels of a row of width pixels.
inline size_t rowWords(int32_t width, int32_t depth) {
    return (size_t)(((int64_t)width * depth + 31) >> 5);
}

}  // namespace pxm

namespace pxm {

// After an operation wrote a width x height result at the origin of out:
// clears what landed in the border of a smaller output and the pixels of a
// larger output that lie outside the result.
PxmError finishOutput(PxmContext* ctx, pixr* out, int32_t width, int32_t height);

}  // namespace pxm

namespace pxm {

// Sets bits first..last (both inclusive, counted from the row start) of a
// packed bilevel row.
inline void setRowBits(uint32_t* row, int64_t first, int64_t last) {
    int64_t w0 = first >> 5, w1 = last >> 5;
    uint32_t head = 0xFFFFFFFFu >> (first & 31);
    uint32_t tail = ~(0xFFFFFFFFu >> (last & 31) >> 1);
    if (w0 == w1) {
        row[w0] |= head & tail;
        return;
    }
    row[w0] |= head;
    for (int64_t k = w0 + 1; k < w1; ++k) row[k] = 0xFFFFFFFFu;
    row[w1] |= tail;
}

// Every plane of a three-plane image is present, 8-bit, bordered and of the
// primary plane's size: 1003, 1001, 1004 or 113 otherwise.
inline PxmError checkColourPlanes(const pixr* source, const pixr* primary) {
    for (int i = 0; i < 3; ++i) {
        const pixr* p = source->planes[i];
        if (!p) return PXM_ERR_NULL_IMAGE;
        if (p->depth != 8) return PXM_ERR_DEPTH_NOT_ALLOWED;
        if (p->border != 32) return PXM_ERR_BORDER_NOT_ALLOWED;
        if (p->width != primary->width || p->height != primary->height) return PXM_ERR_SIZE_DIFFERS;
    }
    return PXM_OK;
}

}  // namespace pxm
