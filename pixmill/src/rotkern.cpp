// Strip set-ups and kernels of the quarter turns, and the half-turn row
// kernel. A strip of r = 32 / depth source rows becomes one 32-bit word of
// every destination row: for each source byte the r bytes of the strip are
// spread through a table, merged by shifts and transposed into the 8 / depth
// destination words that the byte's pixels become.
#include <pixmill/rotatop.h>

#include "pxm_internal.h"

namespace {

using pxm::load32;
using pxm::rasterDepth;
using pxm::store32;

// Exchanges the bits of a under mask with the bits of b under mask << s.
inline void swapBits(uint32_t& a, uint32_t& b, uint32_t mask, int s) {
    // t marks the masked positions where the two words differ, so XORing it into both exchanges
    // them. With a = 0x12, b = 0x34, mask 0x0F and s = 4, t is 0x01, giving a = 0x13 and b = 0x24.
    uint32_t t = (a ^ (b >> s)) & mask;
    a ^= t;
    b ^= t << s;
}

// Byte j (pixel order) of every row word gathered into the destination
// words of the byte's pixels; rows[0] gives the leftmost pixel.
template <int D>
inline void gatherByte(const uint32_t* rows, int shift, const uint32_t* table, uint32_t* out) {
    // The table has put each pixel of the byte in its own nibble, so shifts of 3 to 0 merge four
    // rows without collisions, the first row leftmost.
    if constexpr (D == 1) {
        uint32_t acc[8];
        for (int g = 0; g < 8; ++g) {
            const uint32_t* r = rows + 4 * g;
            acc[g] = table[(r[0] >> shift) & 0xFF] << 3 | table[(r[1] >> shift) & 0xFF] << 2 |
                     table[(r[2] >> shift) & 0xFF] << 1 | table[(r[3] >> shift) & 0xFF];
        }
        // Nibble e of acc[g] holds four pixels of destination row e: an 8 x 8
        // nibble transpose puts them in order.
        for (int g = 0; g < 8; g += 2) swapBits(acc[g], acc[g + 1], 0x0F0F0F0Fu, 4);
        // Second round of the transpose, on bytes two words apart; the last one swaps halves four
        // words apart. After all three, nibble g of acc[e] is what nibble e of acc[g] was.
        swapBits(acc[0], acc[2], 0x00FF00FFu, 8);
        swapBits(acc[1], acc[3], 0x00FF00FFu, 8);
        swapBits(acc[4], acc[6], 0x00FF00FFu, 8);
        swapBits(acc[5], acc[7], 0x00FF00FFu, 8);
        for (int g = 0; g < 4; ++g) swapBits(acc[g], acc[g + 4], 0x0000FFFFu, 16);
        for (int i = 0; i < 8; ++i) out[i] = acc[i];
    } else if constexpr (D == 2) {
        // Same scheme with 2-bit pixels: byte e of acc[g] holds pixel e of four rows, so a 4 x 4
        // byte transpose in two rounds is enough.
        uint32_t acc[4];
        for (int g = 0; g < 4; ++g) {
            const uint32_t* r = rows + 4 * g;
            acc[g] = table[(r[0] >> shift) & 0xFF] << 6 | table[(r[1] >> shift) & 0xFF] << 4 |
                     table[(r[2] >> shift) & 0xFF] << 2 | table[(r[3] >> shift) & 0xFF];
        }
        swapBits(acc[0], acc[1], 0x00FF00FFu, 8);
        swapBits(acc[2], acc[3], 0x00FF00FFu, 8);
        swapBits(acc[0], acc[2], 0x0000FFFFu, 16);
        swapBits(acc[1], acc[3], 0x0000FFFFu, 16);
        for (int i = 0; i < 4; ++i) out[i] = acc[i];
    } else if constexpr (D == 4) {
        // The upper half of a collects the left pixels of rows 0 to 3 and the lower half their
        // right pixels; b does the same for rows 4 to 7.
        uint32_t a = table[(rows[0] >> shift) & 0xFF] << 12 |
                     table[(rows[1] >> shift) & 0xFF] << 8 | table[(rows[2] >> shift) & 0xFF] << 4 |
                     table[(rows[3] >> shift) & 0xFF];
        uint32_t b = table[(rows[4] >> shift) & 0xFF] << 12 |
                     table[(rows[5] >> shift) & 0xFF] << 8 | table[(rows[6] >> shift) & 0xFF] << 4 |
                     table[(rows[7] >> shift) & 0xFF];
        out[0] = (a & 0xFFFF0000u) | (b >> 16);
        out[1] = (a << 16) | (b & 0xFFFFu);
    } else {
        (void)table;
        // A byte is a single pixel here, so nothing is spread and the table may be null.
        out[0] = ((rows[0] >> shift) & 0xFF) << 24 | ((rows[1] >> shift) & 0xFF) << 16 |
                 ((rows[2] >> shift) & 0xFF) << 8 | ((rows[3] >> shift) & 0xFF);
    }
}

// One strip: rows are read from src going by `walk` bytes (src is the row
// that gives the leftmost pixel); destination rows follow each other by
// dstStep bytes.
template <int D>
void turnStrip(const uint8_t* src, ptrdiff_t walk, uint8_t* dst, ptrdiff_t dstStep,
               const uint32_t* table, int32_t units) {
    constexpr int R = 32 / D;
    constexpr int PerByte = 8 / D;
    uint32_t rows[R];
    for (int32_t wi = 0; 4 * wi < units; ++wi) {
        uint32_t any = 0;
        for (int m = 0; m < R; ++m) {
            // Whole words are loaded even when units ends inside one, so every source row must be
            // readable up to a multiple of 4 bytes.
            rows[m] = load32(src + m * walk + 4 * (ptrdiff_t)wi);
            any |= rows[m];
        }
        // The last word may be partly used: with units = 6 the first pass handles 4 bytes and the
        // second 2.
        int bytes = units - 4 * wi < 4 ? units - 4 * wi : 4;
        // Each source byte fills PerByte destination rows, so at depth 1 word 1 starts at
        // destination row 32.
        uint8_t* d = dst + (ptrdiff_t)4 * wi * PerByte * dstStep;
        // A blank block skips the table work, but its zeros must still be stored because the
        // destination may hold old pixels.
        if (any == 0) {
            for (int i = 0; i < bytes * PerByte; ++i) store32(d + i * dstStep, 0);
            continue;
        }
        for (int bj = 0; bj < bytes; ++bj) {
            uint32_t out[PerByte];
            gatherByte<D>(rows, 24 - 8 * bj, table, out);
            for (int i = 0; i < PerByte; ++i) store32(d + i * dstStep, out[i]);
            d += PerByte * dstStep;
        }
    }
}

// The source walk follows from the step: (1 - step) / (r - 1) is minus one
// stride for a clockwise strip (read upwards) and one stride otherwise.
void runKernel(const uint8_t* src, int32_t srcStride, uint32_t* dst, int32_t dstStride,
               const uint32_t* table, int32_t units, ptrdiff_t step, int32_t depth,
               bool clockwise) {
    (void)srcStride;
    const ptrdiff_t r = 32 / depth;
    // The callers let through only depths 1, 2, 4 and 8, so r is at least 4 and the divisor is
    // never zero. The division is exact for a step made by the matching set-up.
    const ptrdiff_t walk = (1 - step) / (r - 1);
    auto* d = reinterpret_cast<uint8_t*>(dst);
    // Moving right along a source row goes down the destination in a clockwise turn and up it in
    // the other, where dst starts on the bottom row.
    const ptrdiff_t dstStep = clockwise ? dstStride : -(ptrdiff_t)dstStride;
    switch (depth) {
        case 1:
            turnStrip<1>(src, walk, d, dstStep, table, units);
            break;
        case 2:
            turnStrip<2>(src, walk, d, dstStep, table, units);
            break;
        case 4:
            turnStrip<4>(src, walk, d, dstStep, table, units);
            break;
        case 8:
            turnStrip<8>(src, walk, d, dstStep, table, units);
            break;
        default:
            break;
    }
}

// Shared part of the two set-ups.
PxmError setupCommon(int32_t width, int32_t height, int32_t depth, int32_t srcStride,
                     uint32_t** table, int32_t* units, int32_t* strips, ptrdiff_t* stripBytes,
                     int32_t* rowsPerStrip) {
    // Checked before the table is allocated, so a bad argument leaves nothing to free.
    if (!units || !strips || !stripBytes || !rowsPerStrip) return PXM_ERR_BAD_ARG;
    PxmError err = pxmBuildSpreadTable(table, depth);
    if (err != PXM_OK) return err;
    // Partial bytes and strips count as whole ones: at depth 1, width 10 gives 2 units and height
    // 40 gives 2 strips of 32 rows. The 64-bit sums keep large sizes from overflowing.
    int32_t r = 32 / depth;
    *units = (int32_t)(((int64_t)width * depth + 7) / 8);
    *strips = (int32_t)(((int64_t)height + r - 1) / r);
    *stripBytes = (ptrdiff_t)r * srcStride;
    *rowsPerStrip = r;
    return PXM_OK;
}

}  // namespace

extern "C" {

// On success the caller owns the table and releases it with pxmFreeSpreadTable. Bits keep their
// order and only move apart, so entries can be merged by shifts.
PxmError pxmBuildSpreadTable(uint32_t** table, int32_t depth) {
    if (!rasterDepth(depth)) return PXM_ERR_DEPTH;
    if (!table) return PXM_ERR_BAD_ARG;
    *table = nullptr;
    // Success with a null table: the depth 8 kernel does not read one, so null is not a sign of
    // failure.
    if (depth == 8) return PXM_OK;
    auto* t = static_cast<uint32_t*>(pxm::heapAlloc(256 * sizeof(uint32_t)));
    if (!t) return PXM_ERR_NO_MEMORY;
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t v = 0;
        if (depth == 1) {
            // One bit per nibble: 0x81 becomes 0x10000001.
            for (int i = 0; i < 8; ++i) v |= ((b >> (7 - i)) & 1u) << (4 * (7 - i));
        } else if (depth == 2) {
            // One pixel per byte: 0xE4, pixels 3, 2, 1, 0, becomes 0x03020100.
            for (int i = 0; i < 4; ++i) v |= ((b >> (6 - 2 * i)) & 3u) << (8 * (3 - i));
        } else {
            // One pixel per half word: 0xAB becomes 0x000A000B.
            v = (b >> 4) << 16 | (b & 15u);
        }
        t[b] = v;
    }
    *table = t;
    return PXM_OK;
}

void pxmFreeSpreadTable(uint32_t** table) {
    if (!table) return;
    pxm::heapFree(*table);
    *table = nullptr;
}

// Leaves src on the bottom row, which supplies the leftmost destination pixel. step leads from the
// last row read of a strip, r - 1 rows up, back down to the next byte of its first row; runKernel
// recovers the walk from it.
PxmError pxmRotate90Setup(const uint8_t** src, int32_t width, int32_t height, int32_t depth,
                          int32_t srcStride, uint32_t** dst, int32_t dstStride, uint32_t** table,
                          int32_t* units, int32_t* strips, ptrdiff_t* step, ptrdiff_t* stripBytes,
                          int32_t* rowsPerStrip) {
    (void)dstStride;
    if (!src || !*src || !dst || !step) return PXM_ERR_BAD_ARG;
    PxmError err = setupCommon(width, height, depth, srcStride, table, units, strips, stripBytes,
                               rowsPerStrip);
    if (err != PXM_OK) return err;
    *step = (ptrdiff_t)(*rowsPerStrip - 1) * srcStride + 1;
    // An empty image keeps its pointer, as there is no last row to move to.
    if (height > 0) *src += (ptrdiff_t)(height - 1) * srcStride;
    return PXM_OK;
}

// Starts at the far end: src goes to the top row of the last strip, dst to the last word of the
// bottom row. The caller therefore takes strips from last to first while moving dst left a word at
// a time.
PxmError pxmRotate270Setup(const uint8_t** src, int32_t width, int32_t height, int32_t depth,
                           int32_t srcStride, uint32_t** dst, int32_t dstWidth, int32_t dstStride,
                           uint32_t** table, int32_t* units, int32_t* strips, ptrdiff_t* step,
                           ptrdiff_t* stripBytes, int32_t* rowsPerStrip) {
    if (!src || !*src || !dst || !*dst || !step) return PXM_ERR_BAD_ARG;
    PxmError err = setupCommon(width, height, depth, srcStride, table, units, strips, stripBytes,
                               rowsPerStrip);
    if (err != PXM_OK) return err;
    int32_t r = *rowsPerStrip;
    *step = 1 - (ptrdiff_t)(r - 1) * srcStride;
    if (*strips > 0) *src += (ptrdiff_t)(*strips - 1) * *stripBytes;
    // With dstWidth = 70 at depth 1 the last word is 69 / 32 = 2.
    if (width > 0 && dstWidth > 0) {
        auto* d = reinterpret_cast<uint8_t*>(*dst) + (ptrdiff_t)(width - 1) * dstStride;
        *dst = reinterpret_cast<uint32_t*>(d) + (dstWidth - 1) / r;
    }
    return PXM_OK;
}

// Does nothing for depths 1 and 2, which belong to pxmRotate90KernelB; the 270 pair is split the
// same way.
void pxmRotate90KernelA(const uint8_t* src, int32_t srcStride, uint32_t* dst, int32_t dstStride,
                        const uint32_t* table, int32_t units, ptrdiff_t step, int32_t depth) {
    if (depth == 4 || depth == 8)
        runKernel(src, srcStride, dst, dstStride, table, units, step, depth, true);
}

void pxmRotate90KernelB(const uint8_t* src, int32_t srcStride, uint32_t* dst, int32_t dstStride,
                        const uint32_t* table, int32_t units, ptrdiff_t step, int32_t depth) {
    if (depth == 1 || depth == 2)
        runKernel(src, srcStride, dst, dstStride, table, units, step, depth, true);
}

void pxmRotate270KernelA(const uint8_t* src, int32_t srcStride, uint32_t* dst, int32_t dstStride,
                         const uint32_t* table, int32_t units, ptrdiff_t step, int32_t depth) {
    if (depth == 4 || depth == 8)
        runKernel(src, srcStride, dst, dstStride, table, units, step, depth, false);
}

void pxmRotate270KernelB(const uint8_t* src, int32_t srcStride, uint32_t* dst, int32_t dstStride,
                         const uint32_t* table, int32_t units, ptrdiff_t step, int32_t depth) {
    if (depth == 1 || depth == 2)
        runKernel(src, srcStride, dst, dstStride, table, units, step, depth, false);
}

// shift is the number of bits used in the last word, 0 when it is full. dst must not overlap src,
// since the end of dst is written before the end of src is read.
void pxmReverseRowPixels(uint32_t* dst, const uint32_t* src, int32_t words, int32_t shift,
                         const uint8_t* table) {
    uint32_t prev = 0;
    for (int32_t k = 0; k < words; ++k) {
        uint32_t w = src[k];
        uint32_t r = w;
        // Words of all zeros or all ones read the same reversed, so the lookups are skipped.
        if (w != 0 && w != 0xFFFFFFFFu)
            r = (uint32_t)table[w & 0xFF] << 24 | (uint32_t)table[(w >> 8) & 0xFF] << 16 |
                (uint32_t)table[(w >> 16) & 0xFF] << 8 | table[w >> 24];
        // Kept apart because a shift by 32 is undefined. Otherwise the reversed row moves left
        // over its padding: with shift = 8, source bytes A B C D and E give E D C B and A, each
        // byte reversed through the table, and the rest of the last word is zero.
        if (shift == 0) {
            dst[words - 1 - k] = r;
        } else {
            dst[words - 1 - k] = (r << (32 - shift)) | (prev >> shift);
            prev = r;
        }
    }
}

}  // extern "C"
