// Subsampling of 1-, 4- and 8-bit images in both directions: one pixel of
// every f x f block, or two thirds through a small fixed filter.
#include <pixmill/subsmpl.h>

#include <cstring>

#include "kernel_internal.h"
#include "pxm_internal.h"
#include "scale_internal.h"

namespace {

constexpr const char* kSrcFile = "subsmpl3";

// Entry b: the pixels of byte b at the given positions (0 = bit 7), first
// highest.
template <int N>
PxmError buildPick(uint8_t** table, const int (&pixels)[N]) {
    // A table already present in *table is refilled in place and must have room for 256 bytes;
    // otherwise one is allocated here. If that fails, *table stays null.
    if (!table) return PXM_ERR_BAD_ARG;
    uint8_t* t = *table ? *table : static_cast<uint8_t*>(pxm::heapCalloc(256, 1));
    if (!t) return PXM_ERR_NO_MEMORY;
    for (int b = 0; b < 256; ++b) {
        uint8_t v = 0;
        // Shifts the picked bits in one after another, so the first position ends up highest. With
        // positions 0, 2, 4, 6 and b = 0xB0 (10110000) the bits are 1, 1, 0, 0 and the entry is
        // 12.
        for (int p : pixels) v = (uint8_t)((v << 1) | ((b >> (7 - p)) & 1));
        t[b] = v;
    }
    *table = t;
    return PXM_OK;
}

}  // namespace

extern "C" {

// Every second pixel: eight source bits become the low four bits of an entry.
PxmError pxmBuildSubsampleTable2(uint8_t** table) {
    static constexpr int kPixels[] = {0, 2, 4, 6};
    return buildPick(table, kPixels);
}

// Every fourth pixel: eight source bits become the low two bits, so entry 0x88 is 3.
PxmError pxmBuildSubsampleTable4(uint8_t** table) {
    static constexpr int kPixels[] = {0, 4};
    return buildPick(table, kPixels);
}

// The pointer is cleared so that a later build allocates a new table instead of filling released
// memory.
void pxmFreeSubsampleTable(uint8_t** table) {
    if (!table) return;
    pxm::heapFree(*table);
    *table = nullptr;
}

}  // extern "C"

namespace {

// Factor 1 is not accepted here; pxmSubsample gives it a meaning of its own, two thirds.
bool validFactor(int32_t f) {
    return f == 2 || f == 4 || f == 8 || f == 16 || f == 32;
}

// Phase of output pixel x within its block: W is the output width; the
// whole groups of eight output pixels and the last W mod 8 differ.
inline int32_t phaseOf(int32_t depth, int32_t f, int32_t x, int32_t W) {
    // With W = 20 the whole groups cover x = 0 to 15, and 16 to 19 are the tail.
    const bool tail = x >= W / 8 * 8;
    if (depth == 1) {
        // The phase runs along with x inside a group of eight: at f = 16, x = 3 reads source pixel
        // 48 + 11 = 59, but in the tail x = 19 reads 304 + 3 = 307. The phase stays below f, so
        // the pixel comes from its own block.
        if (f == 16) return (tail ? 0 : 8) + x % 8;
        if (f == 32) return (tail ? 0 : 24) + x % 8;
        return 0;
    }
    // For W = 20 and f = 4, pixel 16 reads source pixel 64 + 3 = 67, while pixel 15 reads 60.
    if (depth == 4 && tail) return f == 4 ? 3 : f >= 8 ? 7 : 0;
    return 0;
}

// The full sizes count a border of 32 pixels on both sides, so the image proper is 64 smaller each
// way. The source must hold factor times as many rows and columns; its own size is not passed and
// cannot be checked here.
PxmError subsampleBuffer(int32_t depth, uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                         int32_t outStride, const uint32_t* src, int32_t srcStride,
                         int32_t factor) {
    if (!out || !src || outFullWidth < 64 || outFullHeight < 64) return PXM_ERR_BAD_ARG;
    if (!validFactor(factor)) return PXM_ERR_BAD_ARG;
    const int32_t W = outFullWidth - 64, H = outFullHeight - 64;
    const uint8_t* s = pxm::areaOf(src, srcStride, depth);
    uint8_t* o = pxm::areaOf(out, outStride, depth);
    const size_t words = pxm::rowWords(W, depth);
    for (int32_t y = 0; y < H; ++y) {
        // Just the top row of each block of factor rows is read.
        const auto* srow = reinterpret_cast<const uint32_t*>(s + (size_t)y * factor * srcStride);
        auto* orow = reinterpret_cast<uint32_t*>(o + (size_t)y * outStride);
        // orPixelAt can only set bits, so the row must start at zero. This also zeroes the unused
        // bits of the last word.
        std::memset(orow, 0, 4 * words);
        for (int32_t x = 0; x < W; ++x)
            pxm::orPixelAt(
                orow, x, depth,
                pxm::pixelAt(srow, (int64_t)factor * x + phaseOf(depth, factor, x, W), depth));
    }
    return PXM_OK;
}

// Two thirds: output pixel from its corner c, the pixel h next to it in
// the row toward the block's middle and the pixel v in the block's middle
// row.
template <int D>
inline uint32_t twoThirds(uint32_t c, uint32_t h, uint32_t v) {
    // The two depths round differently, and merging the formulas would change results. At depth 4
    // the sum is divided once, so three pixels of 15 give 60 / 4 = 15. At depth 8 each term is
    // rounded down by itself, so three pixels of 255 give 127 + 63 + 63 = 253.
    if constexpr (D == 4)
        return (2 * c + h + v) / 4;
    else
        return c / 2 + h / 4 + v / 4;
}

// Three source pixels make two output pixels. For x = 5, m is 2, the corner is column 8 and its
// neighbour column 7; for x = 4 they are columns 6 and 7.
template <int D>
void twoThirdsRow(uint32_t* outRow, int32_t outWidth, const uint32_t* srcRow,
                  int32_t offsetToSecond, uint32_t lastMask) {
    // The offset is in bytes and may be negative, hence the step through a byte pointer.
    const auto* mid = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(srcRow) +
                                                        offsetToSecond);
    const int32_t words = (int32_t)pxm::rowWords(outWidth, D);
    for (int32_t k = 0; k < words; ++k) {
        uint32_t acc = 0;
        for (int32_t i = 0; i < 32 / D; ++i) {
            const int64_t x = (int64_t)k * (32 / D) + i;
            uint32_t v = 0;
            // Positions past the width contribute zero and do not touch the source.
            if (x < outWidth) {
                const int64_t m = x / 2, c = 3 * m + (x % 2 ? 2 : 0), hcol = 3 * m + 1;
                v = twoThirds<D>(pxm::pixelAt(srcRow, c, D), pxm::pixelAt(srcRow, hcol, D),
                                 pxm::pixelAt(mid, c, D));
            }
            acc = (acc << D) | v;
        }
        // In the last word the bits outside lastMask keep their old content.
        outRow[k] = k + 1 == words ? (outRow[k] & ~lastMask) | (acc & lastMask) : acc;
    }
}

// Each 3 x 3 block gives 2 x 2 output pixels. Even output rows take the block's top row and look
// down to the middle one, odd rows take the bottom row and look up. For y = 3 the corner row is 5
// and the offset leads back to row 4.
template <int D>
PxmError twoThirdsBuffer(const pxm::Buffer& s, const pxm::Buffer& d) {
    const int32_t W = d.fullWidth - 64, H = d.fullHeight - 64;
    const uint32_t mask = pxm::lastWordMask(W, D);
    const uint8_t* so = pxm::areaOf(s.data, s.stride, D);
    uint8_t* oo = pxm::areaOf(d.data, d.stride, D);
    for (int32_t y = 0; y < H; ++y) {
        const int32_t k = y / 2;
        const int32_t corner = y % 2 ? 3 * k + 2 : 3 * k;
        const auto* row = reinterpret_cast<const uint32_t*>(so + (size_t)corner * s.stride);
        auto* out = reinterpret_cast<uint32_t*>(oo + (size_t)y * d.stride);
        const int32_t offset = (y % 2 ? -1 : 1) * s.stride;
        if constexpr (D == 4)
            pxmTwoThirdsRow4(out, W, row, offset, mask);
        else
            pxmTwoThirdsRow8(out, W, row, offset, mask);
    }
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmSubsampleBilevelBuffer(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                                   int32_t outStride, const uint32_t* src, int32_t srcStride,
                                   int32_t factor) {
    return subsampleBuffer(1, out, outFullWidth, outFullHeight, outStride, src, srcStride, factor);
}
PxmError pxmSubsampleGrey4Buffer(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                                 int32_t outStride, const uint32_t* src, int32_t srcStride,
                                 int32_t factor) {
    return subsampleBuffer(4, out, outFullWidth, outFullHeight, outStride, src, srcStride, factor);
}
PxmError pxmSubsampleGrey8Buffer(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                                 int32_t outStride, const uint32_t* src, int32_t srcStride,
                                 int32_t factor) {
    return subsampleBuffer(8, out, outFullWidth, outFullHeight, outStride, src, srcStride, factor);
}

// The row entry points take addresses inside the image area, not the start of the buffer;
// twoThirdsBuffer calls them row by row.
void pxmTwoThirdsRow4(uint32_t* outRow, int32_t outWidth, const uint32_t* srcRow,
                      int32_t offsetToSecond, uint32_t lastMask) {
    twoThirdsRow<4>(outRow, outWidth, srcRow, offsetToSecond, lastMask);
}
void pxmTwoThirdsRow8(uint32_t* outRow, int32_t outWidth, const uint32_t* srcRow,
                      int32_t offsetToSecond, uint32_t lastMask) {
    twoThirdsRow<8>(outRow, outWidth, srcRow, offsetToSecond, lastMask);
}

PxmError pxmSubsample(PxmContext* ctx, pixr* source, int32_t factor, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const pixr* src = nullptr;
    PxmError err =
        pxm::checkImage(ctx, source, PXM_ACCEPT_DEPTH_1 | PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8,
                        PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32, &src);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // Two thirds has no bilevel form, so factor 1 is refused at depth 1.
    if (!(validFactor(factor) || (factor == 1 && src->depth != 1)))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    pxm::ScaledSize size;
    // Doubling in 64 bits keeps large sizes from overflowing. Rounding down keeps the filter
    // inside the source: height 5 gives 3 rows, and the last of them reads rows 3 and 4.
    if (factor == 1)
        size = {(int32_t)(2 * (int64_t)src->width / 3), (int32_t)(2 * (int64_t)src->height / 3),
                (uint32_t)((uint64_t)src->xRes * 2 / 3), (uint32_t)((uint64_t)src->yRes * 2 / 3)};
    else
        size = {src->width / factor, src->height / factor, src->xRes / (uint32_t)factor,
                src->yRes / (uint32_t)factor};
    err = pxm::scalePlanes(ctx, source, src, size, out, [&](const pixr* s, pixr* o) {
        const pxm::Buffer b = pxm::bufferOf(s), d = pxm::outBufferOf(o, size);
        // The check above has ruled out depth 1 here, so what is not depth 4 goes to the 8-bit
        // filter.
        if (factor == 1) return s->depth == 4 ? twoThirdsBuffer<4>(b, d) : twoThirdsBuffer<8>(b, d);
        return subsampleBuffer(s->depth, d.data, d.fullWidth, d.fullHeight, d.stride, b.data,
                               b.stride, factor);
    });
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // extern "C"
