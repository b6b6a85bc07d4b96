// Tables of the both-direction subsampling of bilevel images.
#include <pixmill/subsmpl.h>

#include "pxm_internal.h"

namespace {

// Entry b: the pixels of byte b at the given positions (0 = bit 7), first
// highest.
template <int N>
PxmError buildPick(uint8_t** table, const int (&pixels)[N]) {
    if (!table) return PXM_ERR_BAD_ARG;
    uint8_t* t = *table ? *table : static_cast<uint8_t*>(pxm::heapCalloc(256, 1));
    if (!t) return PXM_ERR_NO_MEMORY;
    for (int b = 0; b < 256; ++b) {
        uint8_t v = 0;
        for (int p : pixels) v = (uint8_t)((v << 1) | ((b >> (7 - p)) & 1));
        t[b] = v;
    }
    *table = t;
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmBuildSubsampleTable2(uint8_t** table) {
    static constexpr int kPixels[] = {0, 2, 4, 6};
    return buildPick(table, kPixels);
}

PxmError pxmBuildSubsampleTable4(uint8_t** table) {
    static constexpr int kPixels[] = {0, 4};
    return buildPick(table, kPixels);
}

void pxmFreeSubsampleTable(uint8_t** table) {
    if (!table) return;
    pxm::heapFree(*table);
    *table = nullptr;
}

}  // extern "C"
