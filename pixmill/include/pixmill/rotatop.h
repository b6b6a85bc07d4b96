/* Quarter turns and half turns of bordered pixel buffers (depths 1, 2, 4
   and 8), and the strip set-ups and kernels beneath them. */
#ifndef PIXMILL_ROTATOP_H
#define PIXMILL_ROTATOP_H

#include <pixmill/context.h>
#include <pixmill/pixr.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Image-level turns: depth 1, 2, 4 or 8, one or three planes (turned plane
   by plane), border 32, attribute 0. A quarter turn swaps width and height
   and the x and y resolutions; a half turn keeps both.

   pxmRotate90Copy / pxmRotate270Copy: clockwise / counter-clockwise into
   *out: empty, a new image the caller owns; else an image of the turned
   size (up to 32 pixels smaller, its overhang cleared). On failure *out is
   left as given. Results: PXM_ERR_NULL_POINTER (clockwise) or
   PXM_ERR_NULL_IMAGE (counter-clockwise) for a null image or out;
   PXM_ERR_BAD_ARG *out holding the source; PXM_ERR_OUTPUT_MISMATCH;
   validator codes; the cores' codes.

   pxmRotate90 / pxmRotate270: in place through the scratch (a bordered
   single-plane image of the depth, full width a multiple of 32, at least
   as many rows as the image is wide; its pixels are overwritten). The
   record changes only after the pixels are turned; a stop turns the pixels
   back, so the image stays valid. Results: PXM_ERR_NULL_POINTER null image
   or scratch; PXM_ERR_BAD_ARG scratch width; validator and core codes.

   pxmRotate180: half turn in place. PXM_ERR_NULL_IMAGE; validator and core
   codes. */
PxmError pxmRotate90Copy(PxmContext* ctx, const pixr* image, pixr** out);
PxmError pxmRotate270Copy(PxmContext* ctx, const pixr* image, pixr** out);
PxmError pxmRotate90(PxmContext* ctx, pixr* image, pixr* scratch);
PxmError pxmRotate270(PxmContext* ctx, pixr* image, pixr* scratch);
PxmError pxmRotate180(PxmContext* ctx, pixr* image);

/* Buffer cores. Buffers are bordered (32-pixel border); full sizes include
   it; strides are bytes per row. The cores read the clear border and row
   padding of the source and report nothing.

   pxmRotateBuffer90 / pxmRotateBuffer270: turn the source's W x H image area
   clockwise / counter-clockwise into the H x W image area of the
   destination. The destination needs 7 spare rows below (clockwise) or above
   (counter-clockwise) its image area, which its border provides; they receive
   clear bits. Results: PXM_OK; PXM_ERR_DEPTH depth not 1/2/4/8;
   PXM_ERR_BAD_ARG null buffer, full size below 64 or a stride too short for
   its rows; PXM_ERR_NO_MEMORY for the spread table; PXM_ERR_CANCELLED
   stopped by the progress poll (once per strip), the destination partly
   written. */
PxmError pxmRotateBuffer90(uint32_t* dst, const uint32_t* src, int32_t srcFullWidth,
                           int32_t srcFullHeight, int32_t srcStride, int32_t dstStride,
                           int32_t depth);
PxmError pxmRotateBuffer270(uint32_t* dst, const uint32_t* src, int32_t srcFullWidth,
                            int32_t srcFullHeight, int32_t srcStride, int32_t dstStride,
                            int32_t depth);

/* In-place quarter turns: the image buffer (allocated by the library's row
   rule, stride at least the row rule's) receives the turned image, H wide
   and W high with stride 4 * ceil(H * depth / 32) + 8 * depth; the caller
   updates the record. The scratch is the pixel buffer of a bordered image of
   the same depth whose full width is a multiple of 32 and that has at least W
   image rows; its pixels are overwritten (left clear). The progress poll is
   asked twice per batch of scratch-width strips; on a stop the image is
   turned back to its original layout before PXM_ERR_CANCELLED is returned.
   Results: PXM_OK; PXM_ERR_DEPTH; PXM_ERR_BAD_ARG scratch full width not a
   positive multiple of 32, null buffer, full size below 64 or an image
   stride below the row rule; PXM_ERR_NO_MEMORY; PXM_ERR_CANCELLED. */
PxmError pxmRotateBuffer90InPlace(uint32_t* scratch, uint32_t* image, int32_t fullWidth,
                                  int32_t fullHeight, int32_t scratchFullWidth, int32_t imageStride,
                                  int32_t scratchStride, int32_t depth);
PxmError pxmRotateBuffer270InPlace(uint32_t* scratch, uint32_t* image, int32_t fullWidth,
                                   int32_t fullHeight, int32_t scratchFullWidth,
                                   int32_t imageStride, int32_t scratchStride, int32_t depth);

/* Half turn in place. The progress poll is asked once per pair of rows; a
   stop leaves a valid image whose first pairs are turned. Results: PXM_OK;
   PXM_ERR_DEPTH; PXM_ERR_BAD_ARG null buffer or full size below 64;
   PXM_ERR_NO_MEMORY for the row buffer (C heap); PXM_ERR_CANCELLED. */
PxmError pxmRotateBuffer180(uint32_t* image, int32_t fullWidth, int32_t fullHeight, int32_t stride,
                            int32_t depth);

/* Spread table of the quarter-turn kernels: 256 words from the C heap,
   which the caller frees with pxmFreeSpreadTable, for depths 1, 2, 4; null
   for depth 8. Depth 1: pixel i of a byte (0 = leftmost) goes to bit
   4 * (7 - i); depth 2: pixel i to bits 8 * (3 - i) and 8 * (3 - i) + 1;
   depth 4: the first pixel to bits 16-19, the second to bits 0-3. Results:
   PXM_OK; PXM_ERR_DEPTH other depth; PXM_ERR_BAD_ARG null holder;
   PXM_ERR_NO_MEMORY. */
PxmError pxmBuildSpreadTable(uint32_t** table, int32_t depth);
/* Frees a spread table and clears *table; null and empty pass. */
void pxmFreeSpreadTable(uint32_t** table);

/* Strip set-up of a clockwise turn of a width x height image area of the
   given depth (r = 32 / depth rows per strip). Moves *src from the image-area
   start to the start of the image's last row; gives the source bytes per row
   to walk (ceil(width * depth / 8)), the strip count (ceil(height / r)), the
   kernel step (r - 1) * srcStride + 1, the strip size r * srcStride and r;
   builds the spread table (the caller frees it with pxmFreeSpreadTable).
   *dst (destination image-area start) stays. Results: PXM_OK;
   PXM_ERR_BAD_ARG for a null pointer; those of pxmBuildSpreadTable. */
PxmError pxmRotate90Setup(const uint8_t** src, int32_t width, int32_t height, int32_t depth,
                          int32_t srcStride, uint32_t** dst, int32_t dstStride, uint32_t** table,
                          int32_t* units, int32_t* strips, ptrdiff_t* step, ptrdiff_t* stripBytes,
                          int32_t* rowsPerStrip);
/* The same for a counter-clockwise turn: *src moves to the first row of the
   last strip, *dst to the word holding pixel dstWidth - 1 of destination row
   width - 1; the step is 1 - (r - 1) * srcStride. */
PxmError pxmRotate270Setup(const uint8_t** src, int32_t width, int32_t height, int32_t depth,
                           int32_t srcStride, uint32_t** dst, int32_t dstWidth, int32_t dstStride,
                           uint32_t** table, int32_t* units, int32_t* strips, ptrdiff_t* step,
                           ptrdiff_t* stripBytes, int32_t* rowsPerStrip);

/* Turn one strip of r rows into one word of each destination row. src is the
   start of the strip's bottom row (clockwise) or top row (counter-clockwise),
   dst the word of the first destination row; the kernels walk `units` source
   bytes and write 8 / depth destination rows per byte, going down
   (clockwise) or up (counter-clockwise) by dstStride. A: depths 4 and 8;
   B: depths 1 and 2 (another depth does nothing). The hot kernels check
   nothing: the rows and the table must be there. */
void pxmRotate90KernelA(const uint8_t* src, int32_t srcStride, uint32_t* dst, int32_t dstStride,
                        const uint32_t* table, int32_t units, ptrdiff_t step, int32_t depth);
void pxmRotate90KernelB(const uint8_t* src, int32_t srcStride, uint32_t* dst, int32_t dstStride,
                        const uint32_t* table, int32_t units, ptrdiff_t step, int32_t depth);
void pxmRotate270KernelA(const uint8_t* src, int32_t srcStride, uint32_t* dst, int32_t dstStride,
                         const uint32_t* table, int32_t units, ptrdiff_t step, int32_t depth);
void pxmRotate270KernelB(const uint8_t* src, int32_t srcStride, uint32_t* dst, int32_t dstStride,
                         const uint32_t* table, int32_t units, ptrdiff_t step, int32_t depth);

/* Half-turn row kernel: writes the n words of src in reverse order into dst
   (distinct rows), each word's bytes swapped end for end and passed through
   the 256-byte pixel-reversal table (words 0 and all ones as they are). With
   shift s in 1..31 (the pixel bits of the row's last word) the result is
   shifted so that it stays left-aligned with clear padding bits. Checks
   nothing: both rows hold n words. */
void pxmReverseRowPixels(uint32_t* dst, const uint32_t* src, int32_t words, int32_t shift,
                         const uint8_t* table);

#ifdef __cplusplus
}
#endif

#endif
