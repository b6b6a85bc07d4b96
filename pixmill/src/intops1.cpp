// Set-bit counts of images, rectangles, buffers and rows.
#include <pixmill/logicops.h>

#include <cstring>

#include "pxm_internal.h"

namespace {
// Counts set bits, not nonzero pixels: one pixel of depth 8 can add up to 8. The calls that take a
// buffer, image or rectangle check their arguments and go through countArea, which turns a pixel
// span into a word range with end masks and sums countRow over the rows. The image calls do this
// for each plane in turn. A byte table is used only when pxmCountBitsInRow is given one; otherwise
// the count is word-parallel or uses popcnt.
constexpr char kSrcFile[] = "intops1";

// table needs 256 entries; entry b is what a byte of value b adds to the sum.
uint32_t countWord(uint32_t w, const uint8_t* table) {
    return table[w & 0xFF] + table[(w >> 8) & 0xFF] + table[(w >> 16) & 0xFF] + table[w >> 24];
}

// Bit count of a 64-bit word in a few word operations (the counts of a
// byte table, without the lookups).
inline uint64_t popcount64(uint64_t x) {
    // Turns each 2-bit field into its own count, 0 to 2: 3 - 1 = 2, 2 - 1 = 1, 1 - 0 = 1.
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    // The multiplication adds all eight byte counts into the top byte; the sum is at most 64, so
    // it fits.
    return (x * 0x0101010101010101ull) >> 56;
}

uint64_t countPlainWords(const uint32_t* w, size_t n) {
    uint64_t sum = 0;
    size_t k = 0;
    for (; k + 2 <= n; k += 2) {
        sum += popcount64(pxm::loadAt<uint64_t>(w + k));
    }
    // An odd last word is counted alone, so nothing past w + n is read.
    if (k < n) sum += popcount64(w[k]);
    return sum;
}

#if defined(__x86_64__)
// The same count with the processor's bit-count instruction.
__attribute__((target("popcnt"))) uint64_t countPlainPopcnt(const uint32_t* w, size_t n) {
    uint64_t sum = 0;
    size_t k = 0;
    for (; k + 2 <= n; k += 2) {
        sum += (uint64_t)__builtin_popcountll(pxm::loadAt<uint64_t>(w + k));
    }
    if (k < n) sum += (uint64_t)__builtin_popcount(w[k]);
    return sum;
}

uint64_t countPlain(const uint32_t* w, size_t n) {
    // The processor is asked once, on the first call; the static keeps the answer for later ones.
    static const bool hasPopcnt = (__builtin_cpu_init(), __builtin_cpu_supports("popcnt"));
    return hasPopcnt ? countPlainPopcnt(w, n) : countPlainWords(w, n);
}
#else
uint64_t countPlain(const uint32_t* w, size_t n) {
    return countPlainWords(w, n);
}
#endif

uint64_t countRow(const uint32_t* first, size_t words, uint32_t firstMask, uint32_t lastMask,
                  const uint8_t* table) {
    if (words == 0) return 0;
    // A single word holds both ends of the span, so both masks apply to it; handled as separate
    // head and tail it would be counted twice.
    if (words == 1) {
        uint32_t w = first[0] & firstMask & lastMask;
        return table ? countWord(w, table) : popcount64(w);
    }
    uint32_t head = first[0] & firstMask, tail = first[words - 1] & lastMask;
    if (!table) return popcount64(head) + popcount64(tail) + countPlain(first + 1, words - 2);
    uint64_t sum = countWord(head, table) + countWord(tail, table);
    for (size_t k = 1; k + 1 < words; ++k) sum += countWord(first[k], table);
    return sum;
}

// Set bits of the pixel span [x, x + width) of height rows.
uint64_t countArea(const uint32_t* base, int64_t x, int64_t width, int64_t height, int32_t depth,
                   size_t stride) {
    if (width <= 0 || height <= 0) return 0;
    // Bit offsets of the first and last pixel, both inclusive, in 64 bits so that 32-bit positions
    // times depth can't overflow. With depth 1, x = 30 and width = 4, f = 30 and l = 33, so
    // firstWord = 0 and words = 2.
    int64_t f = x * depth, l = (x + width) * depth - 1;
    size_t firstWord = (size_t)(f >> 5), words = (size_t)((l >> 5) - (f >> 5) + 1);
    uint32_t firstMask = pxm::headMask(f);
    uint32_t lastMask = pxm::tailMask(l);
    uint64_t sum = 0;
    for (int64_t y = 0; y < height; ++y)
        sum += countRow(pxm::rowAt(base, (size_t)y, stride) + firstWord, words, firstMask, lastMask,
                        nullptr);
    return sum;
}

const pixr* planeOf(const pixr* img, int i) {
    return img->planeCount > 1 ? img->planes[i] : img;
}

}  // namespace

extern "C" {

uint64_t pxmCountBitsInRow(const uint32_t* first, int32_t wordCount, uint32_t firstMask,
                           uint32_t lastMask, const uint8_t* table) {
    if (!first || wordCount <= 0) return 0;
    return countRow(first, (size_t)wordCount, firstMask, lastMask, table);
}

PxmError pxmCountBitsInBuffer(const uint32_t* base, int32_t x, int32_t y, int32_t width,
                              int32_t height, int32_t depth, int32_t stride, uint64_t* count) {
    if (!base || !count) return PXM_ERR_BAD_ARG;
    if (x < 0 || y < 0 || width < 0 || height < 0 || stride < 0 || depth < 1 || depth > 32)
        return PXM_ERR_BAD_ARG;
    const uint32_t* top = pxm::rowAt(base, (size_t)y, (size_t)stride);
    *count = countArea(top, x, width, height, depth, (size_t)stride);
    return PXM_OK;
}

PxmError pxmCountSetPixels(PxmContext* ctx, const pixr* image, uint64_t* count) {
    if (!image || !count) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTHS_1248,
                                    PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_ANY_BORDER);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // Summed apart from *count, which is written only after every plane was counted; a failure
    // leaves it untouched.
    uint64_t sum = 0;
    for (int i = 0; i < image->planeCount; ++i) {
        const pixr* p = planeOf(image, i);
        if (!p) return PXM_FAIL(ctx, PXM_ERR_NULL_IMAGE);
        if (p->border == 0) {
            // The whole buffer as one row of 8-bit pixels.
            int64_t bytes = (int64_t)p->height * p->bytesPerLine;
            // Padding after the last pixel of a line is counted too, so it must be 0 for a true
            // pixel count. 100 lines of 16 bytes become one row of 400 words, and a single row
            // needs no stride.
            sum += countArea(p->data, 0, bytes, bytes > 0 ? 1 : 0, 8, 0);
        } else {
            sum += countArea(pxm::originOf(p), 0, p->width, p->height, p->depth, p->bytesPerLine);
        }
    }
    *count = sum;
    return PXM_OK;
}

PxmError pxmCountSetPixelsInRect(PxmContext* ctx, const pixr* image, const PxmRect* rect,
                                 uint64_t* count) {
    if (!image || !rect || !count) return PXM_FAIL(ctx, PXM_ERR_NULL_IMAGE);
    PxmError err = pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTHS_1248,
                                    PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    uint8_t inside = 0;
    err = pxmIsRectInImage(ctx, image, rect, &inside);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!inside || rect->width < 0 || rect->height < 0) return PXM_FAIL(ctx, PXM_ERR_RECT_OUTSIDE);
    uint64_t sum = 0;
    for (int i = 0; i < image->planeCount; ++i) {
        const pixr* p = planeOf(image, i);
        if (!p) return PXM_FAIL(ctx, PXM_ERR_NULL_IMAGE);
        // Every plane must hold the rectangle, not only the primary one.
        if ((int64_t)rect->x + rect->width > p->width ||
            (int64_t)rect->y + rect->height > p->height)
            return PXM_FAIL(ctx, PXM_ERR_RECT_OUTSIDE);
        // rect is relative to the image area while data starts at the corner of the border, so the
        // border is added to y here and to x below. With x = 5, border 32 and depth 8 the span
        // starts at bit 296, in word 9.
        const uint32_t* top = pxm::rowAt(p->data, (size_t)rect->y + p->border, p->bytesPerLine);
        sum += countArea(top, (int64_t)rect->x + p->border, rect->width, rect->height, p->depth,
                         p->bytesPerLine);
    }
    *count = sum;
    return PXM_OK;
}

}  // extern "C"
