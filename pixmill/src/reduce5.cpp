// Minimum and maximum reduction of 4- and 8-bit grey images by 2.
#include <pixmill/reduce.h>

#include "kernel_internal.h"
#include "pxm_internal.h"

namespace {

// All bits of every W-bit field where a >= b (unsigned, no carries between
// fields).
template <int W>
inline uint32_t atLeast(uint32_t a, uint32_t b) {
    constexpr uint32_t ones = 0xFFFFFFFFu / ((1u << W) - 1);  // 1 in every field
    constexpr uint32_t high = ones << (W - 1);
    const uint32_t lowGe = (a | high) - (b & ~high);
    const uint32_t ge = ((a & ~b) | (~(a ^ b) & lowGe)) & high;
    return (ge >> (W - 1)) * ((1u << W) - 1);
}

template <int W, bool Max>
inline uint32_t pick(uint32_t a, uint32_t b) {
    const uint32_t ge = atLeast<W>(a, b);
    return Max ? (a & ge) | (b & ~ge) : (b & ge) | (a & ~ge);
}

// Minimum (maximum) of every horizontal pixel pair of a word of depth D,
// the pairs' results packed into 16 bits, first pair highest.
template <int D, bool Max>
inline uint32_t pairs(uint32_t v) {
    if constexpr (D == 8) {
        const uint32_t m = pick<16, Max>((v >> 8) & 0x00FF00FFu, v & 0x00FF00FFu);
        return (m | (m >> 8)) & 0xFFFFu;
    } else {
        const uint32_t m = pick<8, Max>((v >> 4) & 0x0F0F0F0Fu, v & 0x0F0F0F0Fu);
        return (uint32_t)pxm::lowNibblesToLow(m);
    }
}

template <int D, bool Max>
void row(uint32_t* out, int32_t outWidth, const uint32_t* src, int32_t srcStride) {
    if (outWidth <= 0) return;
    const uint32_t* a = src;
    const uint32_t* b = pxm::rowAt(src, 1, (size_t)srcStride);
    const size_t words = pxm::rowWords(outWidth, D);
    for (size_t k = 0; k < words; ++k) {
        const uint32_t v0 = pick<D, Max>(a[2 * k], b[2 * k]);
        const uint32_t v1 = pick<D, Max>(a[2 * k + 1], b[2 * k + 1]);
        out[k] = (pairs<D, Max>(v0) << 16) | pairs<D, Max>(v1);
    }
    out[words - 1] &= pxm::lastWordMask(outWidth, D);
}

template <int D, bool Max>
PxmError reduce(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight, int32_t outStride,
                const uint32_t* src, int32_t srcStride) {
    constexpr int32_t b2 = 2 * pxm::kBorder;
    if (!out || !src || outFullWidth < b2 || outFullHeight < b2) return PXM_ERR_BAD_ARG;
    const uint8_t* s = pxm::areaOf(src, srcStride, D);
    uint8_t* o = pxm::areaOf(out, outStride, D);
    for (int32_t y = 0; y < outFullHeight - b2; ++y)
        row<D, Max>(reinterpret_cast<uint32_t*>(o + (size_t)y * outStride), outFullWidth - b2,
                    reinterpret_cast<const uint32_t*>(s + 2 * (size_t)y * srcStride), srcStride);
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmReduceMin8(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                       int32_t outStride, const uint32_t* src, int32_t srcStride) {
    return reduce<8, false>(out, outFullWidth, outFullHeight, outStride, src, srcStride);
}
PxmError pxmReduceMax8(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                       int32_t outStride, const uint32_t* src, int32_t srcStride) {
    return reduce<8, true>(out, outFullWidth, outFullHeight, outStride, src, srcStride);
}
PxmError pxmReduceMin4(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                       int32_t outStride, const uint32_t* src, int32_t srcStride) {
    return reduce<4, false>(out, outFullWidth, outFullHeight, outStride, src, srcStride);
}
PxmError pxmReduceMax4(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                       int32_t outStride, const uint32_t* src, int32_t srcStride) {
    return reduce<4, true>(out, outFullWidth, outFullHeight, outStride, src, srcStride);
}

void pxmRowMin8(uint32_t* out, int32_t outWidth, const uint32_t* src, int32_t srcStride) {
    row<8, false>(out, outWidth, src, srcStride);
}
void pxmRowMax8(uint32_t* out, int32_t outWidth, const uint32_t* src, int32_t srcStride) {
    row<8, true>(out, outWidth, src, srcStride);
}
void pxmRowMin4(uint32_t* out, int32_t outWidth, const uint32_t* src, int32_t srcStride) {
    row<4, false>(out, outWidth, src, srcStride);
}
void pxmRowMax4(uint32_t* out, int32_t outWidth, const uint32_t* src, int32_t srcStride) {
    row<4, true>(out, outWidth, src, srcStride);
}

}  // extern "C"
