// Histogram records: creation, clearing, copying and box smoothing.
#include <pixmill/hist.h>

#include <cstring>

#include "pxm_internal.h"

namespace {
constexpr char kSrcFile[] = "hutils";

// Distance from slots to base, in entries.
intptr_t baseOffset(const PxmHist* h) {
    return ((intptr_t)h->base - (intptr_t)h->slots) / (intptr_t)sizeof(int32_t);
}

bool sameShape(const PxmHist* a, const PxmHist* b) {
    return a->first == b->first && a->last == b->last && a->slotCount == b->slotCount &&
           baseOffset(a) == baseOffset(b);
}

// A record over [lo, hi] with slotCount slots, base offset entries in.
PxmError makeHist(PxmContext* ctx, int32_t lo, int32_t hi, int64_t slotCount, int64_t offset,
                  bool clear, PxmHist** out) {
    if (slotCount < 1 || slotCount > INT32_MAX) return PXM_ERR_NO_MEMORY;
    auto* h = pxm::newRecord<PxmHist>(ctx);
    if (!h) return PXM_ERR_NO_MEMORY;
    const size_t bytes = (size_t)slotCount * sizeof(int32_t);
    void* slots = clear ? pxm::callocIn(ctx, PXM_SET_RECORDS, (size_t)slotCount, sizeof(int32_t))
                        : pxm::allocIn(ctx, PXM_SET_RECORDS, bytes);
    if (!slots) {
        pxm::freeRecord(ctx, h);
        return PXM_ERR_NO_MEMORY;
    }
    h->first = lo;
    h->last = hi;
    h->slots = static_cast<int32_t*>(slots);
    h->slotCount = (int32_t)slotCount;
    h->base = reinterpret_cast<int32_t*>((intptr_t)slots + offset * (intptr_t)sizeof(int32_t));
    *out = h;
    return PXM_OK;
}

PxmError createHist(PxmContext* ctx, int32_t lo, int32_t hi, int32_t margin, bool clear,
                    PxmHist** out) {
    if (hi < lo || margin < 0) return PXM_ERR_BAD_ARG;
    if (!out) return PXM_ERR_NULL_POINTER;
    const int64_t count = (int64_t)hi - lo + 1 + 2 * (int64_t)margin;
    return makeHist(ctx, lo, hi, count, (int64_t)margin - lo, clear, out);
}

// Resolves the destination of a copy or smoothing: an empty holder gets a
// new record like the source, a filled one must match it.
PxmError destinationFor(PxmContext* ctx, const PxmHist* source, PxmHist** dest, PxmHist** target) {
    if (*dest) {
        if (!sameShape(*dest, source)) return PXM_ERR_BAD_ARG;
        *target = *dest;
        return PXM_OK;
    }
    return pxmCreateHistLike(ctx, source, target);
}

// Box smoothing of source into dest over [first, last] (same shape).
void smooth(const PxmHist* source, int32_t width, PxmHist* dest) {
    const int64_t lo = source->first, hi = source->last;
    const int64_t left = (width - 1) / 2, right = width / 2;
    const int32_t* c = source->base;
    auto at = [&](int64_t v) { return (int64_t)c[v < lo ? lo : v > hi ? hi : v]; };
    // Window sum for level lo - 1: its left part and everything up to lo
    // count as lo, levels above hi as hi.
    int64_t sum = (left + 1) * at(lo);
    const int64_t end = lo + right - 1;  // last level of the starting window
    const int64_t inside = end < hi ? end : hi;
    for (int64_t v = lo; v <= inside; ++v) sum += at(v);
    if (end > hi) sum += (end - hi) * at(hi);
    for (int64_t v = lo; v <= hi; ++v) {
        sum += at(v + right) - at(v - 1 - left);
        dest->base[v] = (int32_t)(sum / width);
    }
}

}  // namespace

extern "C" {

PxmError pxmCreateHist(PxmContext* ctx, int32_t lo, int32_t hi, int32_t margin, PxmHist** out) {
    PxmError err = createHist(ctx, lo, hi, margin, false, out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmCreateHistCleared(PxmContext* ctx, int32_t lo, int32_t hi, int32_t margin,
                              PxmHist** out) {
    PxmError err = createHist(ctx, lo, hi, margin, true, out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmCreateHistLike(PxmContext* ctx, const PxmHist* model, PxmHist** out) {
    if (!model) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err =
        makeHist(ctx, model->first, model->last, model->slotCount, baseOffset(model), false, out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmFreeHist(PxmContext* ctx, PxmHist** hist) {
    if (!hist || !*hist) return PXM_OK;
    pxm::freeRecord(ctx, (*hist)->slots);
    pxm::freeRecord(ctx, *hist);
    *hist = nullptr;
    return PXM_OK;
}

PxmError pxmClearHist(PxmContext* ctx, PxmHist* hist) {
    if (!hist) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (hist->slotCount > 0) std::memset(hist->slots, 0, (size_t)hist->slotCount * sizeof(int32_t));
    return PXM_OK;
}

PxmError pxmCopyHist(PxmContext* ctx, const PxmHist* source, PxmHist** dest) {
    if (!source) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (!dest) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*dest == source) return PXM_OK;
    PxmHist* target = nullptr;
    PxmError err = destinationFor(ctx, source, dest, &target);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (source->slotCount > 0)
        std::memcpy(target->slots, source->slots, (size_t)source->slotCount * sizeof(int32_t));
    *dest = target;
    return PXM_OK;
}

PxmError pxmSmoothHist(PxmContext* ctx, const PxmHist* source, int32_t width, PxmHist** dest) {
    if (!source || width < 1) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (!dest) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*dest == source) {
        // In place: smooth from a copy, so that the margins stay as they were.
        PxmHist* copy = nullptr;
        PxmError err = pxmCopyHist(ctx, source, &copy);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        smooth(copy, width, *dest);
        pxmFreeHist(ctx, &copy);
        return PXM_OK;
    }
    PxmHist* target = nullptr;
    PxmError err = destinationFor(ctx, source, dest, &target);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    smooth(source, width, target);
    *dest = target;
    return PXM_OK;
}

}  // extern "C"
