// Minimum and maximum reduction of 4- and 8-bit grey images by 2.
#include <pixmill/reduce.h>

#include "kernel_internal.h"
#include "pxm_internal.h"
#include "scale_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr const char* kSrcFile = "reduce5";

// All bits of every W-bit field where a >= b (unsigned, no carries between
// fields).
template <int W>
inline uint32_t atLeast(uint32_t a, uint32_t b) {
    constexpr uint32_t ones = 0xFFFFFFFFu / ((1u << W) - 1);  // 1 in every field
    constexpr uint32_t high = ones << (W - 1);
    // Setting the top bit in a and clearing it in b leaves at least 0x80 - 0x7F = 1 in an 8-bit
    // field, so no borrow leaves it. The top bit of the result then tells whether a's lower bits
    // are at least b's.
    const uint32_t lowGe = (a | high) - (b & ~high);
    // Where the top bits differ, a's own top bit decides; where they are equal, the comparison of
    // the lower bits does.
    const uint32_t ge = ((a & ~b) | (~(a ^ b) & lowGe)) & high;
    // Moves the verdict to the field's lowest bit and multiplies it out to the whole field: 1 *
    // 255 = 0xFF for W = 8.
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
        // Neighbouring pixels are spread into 16-bit fields and compared. For 0x10203040 and Max
        // the fields are 0x00100030 and 0x00200040, m is 0x00200040, and the fold below gives
        // 0x2040.
        const uint32_t m = pick<16, Max>((v >> 8) & 0x00FF00FFu, v & 0x00FF00FFu);
        return (m | (m >> 8)) & 0xFFFFu;
    } else {
        // Each nibble gets a byte of its own, so the 8-bit comparison serves for 4-bit pixels; the
        // four results then close up into 16 bits.
        const uint32_t m = pick<8, Max>((v >> 4) & 0x0F0F0F0Fu, v & 0x0F0F0F0Fu);
        return (uint32_t)pxm::lowNibblesToLow(m);
    }
}

#if defined(__SSE2__)
// 8-bit rows, four output words at a time: the two rows' least (greatest)
// bytes, then that of every byte pair in memory order, the two pairs of
// each output word swapped back into pixel order. Returns the words done.
template <bool Max>
size_t row8Sse2(uint32_t* out, size_t words, const uint32_t* a, const uint32_t* b) {
    const __m128i low = _mm_set1_epi16(0xFF);
    auto both = [](__m128i x, __m128i y) { return Max ? _mm_max_epu8(x, y) : _mm_min_epu8(x, y); };
    auto pairs = [&](const uint32_t* p, const uint32_t* q) {
        const __m128i v = both(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
        // Splits each 16-bit lane into its two pixels. Both are at most 255, so the signed 16-bit
        // comparison orders them correctly and the later pack does not saturate.
        const __m128i l = _mm_and_si128(v, low), h = _mm_srli_epi16(v, 8);
        return Max ? _mm_max_epi16(l, h) : _mm_min_epi16(l, h);
    };
    size_t k = 0;
    // A pass reads eight words of each row for four output words, so it runs only while four whole
    // words remain; the word loop in row takes the rest.
    for (; k + 4 <= words; k += 4) {
        const __m128i r =
            _mm_packus_epi16(pairs(a + 2 * k, b + 2 * k), pairs(a + 2 * k + 4, b + 2 * k + 4));
        // In memory a little-endian word holds its last pixel first, so the packed pairs of a word
        // come out as pixels 3 2, then 1 0, then 7 6, 5 4. Exchanging neighbouring 16-bit halves
        // brings the later source word's results below the earlier one's.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm_shufflehi_epi16(_mm_shufflelo_epi16(r, 0xB1), 0xB1));
    }
    return k;
}
#endif

template <int D, bool Max>
void row(uint32_t* out, int32_t outWidth, const uint32_t* src, int32_t srcStride) {
    // Without this a width of 0 would give no words, and the mask at the end would be applied in
    // front of the row.
    if (outWidth <= 0) return;
    const uint32_t* a = src;
    const uint32_t* b = pxm::rowAt(src, 1, (size_t)srcStride);
    const size_t words = pxm::rowWords(outWidth, D);
    size_t k = 0;
#if defined(__SSE2__)
    if (D == 8 && pxm::kernelSimd) k = row8Sse2<Max>(out, words, a, b);
#endif
    // Two source words of both rows make one output word, the first word filling its upper half.
    // Going on at k lets this loop finish after the vector form or do the whole row.
    for (; k < words; ++k) {
        const uint32_t v0 = pick<D, Max>(a[2 * k], b[2 * k]);
        const uint32_t v1 = pick<D, Max>(a[2 * k + 1], b[2 * k + 1]);
        out[k] = (pairs<D, Max>(v0) << 16) | pairs<D, Max>(v1);
    }
    // Both loops work in whole words; this clears what they wrote past the width.
    out[words - 1] &= pxm::lastWordMask(outWidth, D);
}

template <int D, bool Max>
PxmError reduce(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight, int32_t outStride,
                const uint32_t* src, int32_t srcStride) {
    // The sizes given are full ones, borders included on both sides. A size equal to b2 is an
    // empty image: it passes the test and the loop does not run. The source's size is not passed,
    // so the caller must make sure it holds twice the output's rows and columns.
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

// The row forms start at the pointers they are given, with no border skipped; src must be followed
// by a second row srcStride bytes on.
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

// Takes its output either from *out, whose planes and depth must then match the source, or leaves
// a null *out to scalePlanes.
PxmError pxmReduceGrey(PxmContext* ctx, pixr* source, int32_t mode, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (mode != PXM_GREY_MIN && mode != PXM_GREY_MAX) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    const pixr* src = nullptr;
    PxmError err = pxm::checkImage(ctx, source, PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8,
                                   PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32, &src);
    if (err == PXM_OK && *out) {
        const pixr* given = nullptr;
        err = pxm::checkImage(ctx, *out, PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8,
                              PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32, &given);
        if (err == PXM_OK && (*out)->planeCount != source->planeCount) err = PXM_ERR_BAD_ARG;
        if (err == PXM_OK && given->depth != src->depth) err = PXM_ERR_SIZE_DIFFERS;
    }
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // Halves are cut, so 7 x 5 becomes 3 x 2 and the odd last column and row do not enter the
    // result. The resolutions halve too, which keeps the physical size.
    const pxm::ScaledSize size{src->width / 2, src->height / 2, src->xRes / 2, src->yRes / 2};
    err = pxm::scalePlanes(ctx, source, src, size, out, [&](const pixr* s, pixr* o) {
        const pxm::Buffer b = pxm::bufferOf(s), d = pxm::outBufferOf(o, size);
        // checkImage has let through depths 4 and 8 alone, so anything but 8 is 4 here.
        auto* kernel = s->depth == 8 ? (mode == PXM_GREY_MIN ? pxmReduceMin8 : pxmReduceMax8)
                                     : (mode == PXM_GREY_MIN ? pxmReduceMin4 : pxmReduceMax4);
        return kernel(d.data, d.fullWidth, d.fullHeight, d.stride, b.data, b.stride);
    });
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

// Runs up to four halvings, each on the result of the one before: a width of 100 goes 50, 25, 12,
// 6. Modes past the stage count are not looked at.
PxmError pxmReduceGreyCascade(PxmContext* ctx, pixr* source, int32_t stages, int32_t mode1,
                              int32_t mode2, int32_t mode3, int32_t mode4, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (stages < 1 || stages > 4) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    const int32_t modes[4] = {mode1, mode2, mode3, mode4};
    // Noted before the loop, because afterwards *out no longer tells whether the caller brought
    // the image. A caller's own image must survive a failure.
    const bool made = *out == nullptr;
    pixr* previous = source;
    PxmError err = PXM_OK;
    for (int32_t k = 0; k < stages && err == PXM_OK; ++k) {
        pixr* next = nullptr;
        // The last stage writes to the caller's output, the earlier ones to an image of their own.
        pixr** target = k + 1 == stages ? out : &next;
        err = pxmReduceGrey(ctx, previous, modes[k], target);
        // The stage's input is done with whether or not the stage succeeded; the caller's source
        // is kept.
        if (previous != source) pxmDestroyImage(ctx, &previous);
        previous = next;
    }
    // After success previous is null, since the last stage leaves next untouched. This catches an
    // intermediate that a failing stage may have left.
    if (previous && previous != source && previous != *out) pxmDestroyImage(ctx, &previous);
    if (err != PXM_OK) {
        if (made) pxmDestroyImage(ctx, out);
        return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

}  // extern "C"
