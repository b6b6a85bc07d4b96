/* Logic combination of images, the emptiness test, set-bit counts, the
   saturating difference of grey images and the set-pixel searches in a
   bilevel row. */
#ifndef PIXMILL_LOGICOPS_H
#define PIXMILL_LOGICOPS_H

#include <pixmill/rect.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Modes of pxmCombineBinaryImages: what the destination becomes. */
enum {
    PXM_COMBINE_OR = 1,     /* source OR destination */
    PXM_COMBINE_AND = 2,    /* source AND destination */
    PXM_COMBINE_XOR = 3,    /* source XOR destination */
    PXM_COMBINE_ERASE = 4,  /* destination cleared where the source is set */
    PXM_COMBINE_COPY = 5,   /* copy of the source; the rest of the destination cleared */
    PXM_COMBINE_NOT_SRC = 6 /* complement of the source */
};

/* destination = mode(source, destination) over the source's size at the
   origins, clipped to the destination; the sizes may differ. Both images:
   depth 1, 2, 4 or 8, one or three planes, border 32. Mode 5 first clears
   the destination's columns right of the source's width and rows below its
   height. Results: PXM_ERR_NULL_POINTER null image; PXM_ERR_DEPTH_DIFFERS;
   PXM_ERR_PLANES_DIFFER plane counts differ; PXM_ERR_BAD_ARG unknown mode;
   validator codes. */
PxmError pxmCombineBinaryImages(PxmContext* ctx, const pixr* source, int32_t mode,
                                pixr* destination);

/* *empty = 1 when no pixel of the image is set, else 0; stops at the first
   row with a set bit. Depth 1, 2, 4 or 8, one plane, border 32.
   PXM_ERR_NULL_POINTER null image or flag; validator codes. */
PxmError pxmIsImageEmpty(PxmContext* ctx, const pixr* image, int32_t* empty);

/* *count = set bits of every plane (for depths above 1 the bits of the
   pixel values, not the non-zero pixels). Border 0 or 32.
   PXM_ERR_NULL_POINTER null image or count; validator codes. */
PxmError pxmCountSetPixels(PxmContext* ctx, const pixr* image, uint64_t* count);

/* Set bits of every plane inside rect, which must lie inside the image
   (also for a negative size: PXM_ERR_RECT_OUTSIDE). Border 32.
   PXM_ERR_NULL_IMAGE null image, rectangle or count; PXM_ERR_RECT_OUTSIDE;
   validator codes. */
PxmError pxmCountSetPixelsInRect(PxmContext* ctx, const pixr* image, const PxmRect* rect,
                                 uint64_t* count);

/* *out = max(a - b, 0) per pixel over the smaller width and height of the
   two (output protocol; a new output belongs to the caller; *out may be a
   or b). Depth 4 or 8, one plane, border 32. Results: PXM_ERR_NULL_POINTER;
   PXM_ERR_DEPTH_DIFFERS; PXM_ERR_RESOLUTION_DIFFERS when they are more than
   0x10000 apart; PXM_ERR_DEPTH for another depth; PXM_ERR_OUTPUT_MISMATCH;
   validator codes. */
PxmError pxmSubtractImages(PxmContext* ctx, const pixr* a, const pixr* b, pixr** out);

/* First set pixel at or after start and not beyond limit in the bilevel row
   whose first word is row (positions in pixels from that word; a negative
   start searches from 0). The row must hold the words up to the one with
   pixel limit. Results: PXM_OK; PXM_ERR_NOT_FOUND when there is none;
   PXM_ERR_BAD_ARG for a null argument. Reports nothing. */
PxmError pxmFindFirstSetPixel(const uint32_t* row, int32_t limit, int32_t start, int32_t* position);
/* Last set pixel at or before start and not before limit (a negative limit
   searches down to 0). The row must hold the word with pixel start.
   Results as above. */
PxmError pxmFindLastSetPixel(const uint32_t* row, int32_t limit, int32_t start, int32_t* position);

/* Cores (no context, no reports). */

/* Set bits of the width x height pixel rectangle at (x, y) of a buffer
   (x, y counted from the buffer start, border included) of the given depth
   (1-32 bits) and stride in bytes. Width or height 0: count 0.
   Results: PXM_OK; PXM_ERR_BAD_ARG for a null pointer or a negative value. */
PxmError pxmCountBitsInBuffer(const uint32_t* base, int32_t x, int32_t y, int32_t width,
                              int32_t height, int32_t depth, int32_t stride, uint64_t* count);

/* Set bits of wordCount words from first; the first word is ANDed with
   firstMask, the last with lastMask (both when it is one word). table holds
   the bit counts of the 256 byte values; null uses the library's own
   counting (same counts). A null row gives 0. */
uint64_t pxmCountBitsInRow(const uint32_t* first, int32_t wordCount, uint32_t firstMask,
                           uint32_t lastMask, const uint8_t* table);

/* out = max(a - b, 0) over the image area of bordered buffers (full sizes
   include the 32-pixel border on both sides; data are the buffer starts).
   Whole words per row; the bits after the last pixel of an output row are
   cleared. Results: PXM_OK; PXM_ERR_DEPTH for a depth other than 4 or 8;
   PXM_ERR_BAD_ARG for a null buffer or a negative size. The output may be
   one of the inputs. */
PxmError pxmSubtractBuffers(const uint32_t* aData, int32_t aStride, const uint32_t* bData,
                            int32_t bStride, int32_t fullWidth, int32_t fullHeight, int32_t depth,
                            uint32_t* outData, int32_t outStride);

/* Row kernels: out[k] = lane-wise max(a[k] - b[k], 0) for wordCount words
   of 8-bit (four lanes) or 4-bit (eight lanes) pixels, without branches.
   out may equal a or b. The hot kernels check nothing: the three rows must
   hold wordCount words. */
void pxmSubtractRow8(const uint32_t* a, const uint32_t* b, uint32_t* out, int32_t wordCount);
void pxmSubtractRow4(const uint32_t* a, const uint32_t* b, uint32_t* out, int32_t wordCount);

#ifdef __cplusplus
}
#endif

#endif
