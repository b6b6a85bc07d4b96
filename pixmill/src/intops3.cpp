// Searches for the nearest set pixel in a bilevel row.
#include <pixmill/logicops.h>

#include <bit>

#include "pxm_words.h"

extern "C" {

// Both searches scan a row word by word for the set pixel nearest to start, rightwards up to limit
// or leftwards down to it, both ends included. The highest bit of a word is its leftmost pixel.
// Without a hit they return PXM_ERR_NOT_FOUND and leave *position unchanged.
PxmError pxmFindFirstSetPixel(const uint32_t* row, int32_t limit, int32_t start,
                              int32_t* position) {
    if (!row || !position) return PXM_ERR_BAD_ARG;
    if (start < 0) start = 0;
    if (limit < start) return PXM_ERR_NOT_FOUND;
    int32_t k = start >> 5;
    const int32_t last = limit >> 5;
    uint32_t w = row[k] & pxm::headMask(start);
    while (w == 0 && k < last) w = row[++k];
    if (w == 0) return PXM_ERR_NOT_FOUND;
    int32_t pos = k * 32 + std::countl_zero(w);
    // The last word is not masked at limit, so a hit beyond it is rejected here.
    if (pos > limit) return PXM_ERR_NOT_FOUND;
    *position = pos;
    return PXM_OK;
}

PxmError pxmFindLastSetPixel(const uint32_t* row, int32_t limit, int32_t start, int32_t* position) {
    if (!row || !position) return PXM_ERR_BAD_ARG;
    if (limit < 0) limit = 0;
    if (start < limit) return PXM_ERR_NOT_FOUND;
    int32_t k = start >> 5;
    const int32_t first = limit >> 5;
    uint32_t w = row[k] & pxm::tailMask(start);
    while (w == 0 && k > first) w = row[--k];
    if (w == 0) return PXM_ERR_NOT_FOUND;
    // The lowest set bit is the rightmost pixel: k = 1, w = 0x100 gives 32 + 31 - 8 = 55.
    int32_t pos = k * 32 + 31 - std::countr_zero(w);
    if (pos < limit) return PXM_ERR_NOT_FOUND;
    *position = pos;
    return PXM_OK;
}

}  // extern "C"
