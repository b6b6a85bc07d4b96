/* Resolution conversion of 4- and 8-bit grey images by 3/2, 2, 1/2 and 1/3:
   enlargements insert means between neighbours, reductions take weighted
   means of 2 x 2 and 3 x 3 blocks. Rounding follows the packed arithmetic
   of the row kernels, so it differs between depths and between positions
   in a word (each kernel says how). */
#ifndef PIXMILL_RESCONV_H
#define PIXMILL_RESCONV_H

#include <pixmill/context.h>
#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Converts from one resolution to another (integers, any unit): to = from +
   from/2 gives 3/2 (floor(3w/2) x floor(3h/2), resolutions x 3/2), to = 2
   from gives 2 (2w x 2h), from = 2 to gives 1/2 (floor(w/2) x floor(h/2)),
   from = 3 to gives 1/3 (floor(w/3) x floor(h/3)); 16.16 resolutions
   scaled as integers. 4 or 8 bits, one or three planes, border 32; the
   output protocol of props.h. PXM_ERR_BAD_ARG for any other pair, for
   resolutions below 1 and for equal ones; validator codes;
   PXM_ERR_NO_MEMORY; PXM_ERR_OUTPUT_MISMATCH. Failures are reported. */
PxmError pxmConvertResolution(PxmContext* ctx, pixr* source, int32_t from, int32_t to, pixr** out);

/* Enlargement tables of 4-bit rows, 256 32-bit entries indexed by a byte of
   two pixels a (high nibble) and b. Size for a ratio: 1024 bytes for 2 or
   3/2 at depths other than 8, 0 at depth 8; PXM_ERR_BAD_ARG (and size 0)
   for another ratio. Builders: nothing at depth 8; an empty holder gets a
   new block from the C heap (PXM_ERR_NO_MEMORY), freed with
   pxmFreeExpandTable (expand.h). Double: a in bits 12-15, floor((a + b +
   1)/2) in bits 8-11, b in bits 4-7. Three halves: a in bits 8-11,
   floor((a + b)/2) in bits 4-7, b in bits 0-3. */
PxmError pxmExpandTableSize(int32_t from, int32_t to, int32_t depth, uint32_t* size);
PxmError pxmBuildExpandDoubleTable4(uint32_t** table, int32_t depth);
PxmError pxmBuildExpandThreeHalvesTable4(uint32_t** table, int32_t depth);

/* Cores on bordered buffers (buffer start, full sizes with the 32-pixel
   border, stride, depth). The output must hold the ratio's size; an empty
   source or output does nothing. The 4-bit enlargements take a table of
   the builders above or null (one is built for the call). Row padding of
   the output is cleared. PXM_ERR_DEPTH for depths other than 4 and 8 or
   differing; PXM_ERR_BAD_ARG for a null buffer, full sizes below 64 or an
   output smaller than the ratio's size; PXM_ERR_NO_MEMORY. */
PxmError pxmExpandGreyThreeHalves(const uint32_t* src, int32_t srcFullWidth, int32_t srcFullHeight,
                                  int32_t srcStride, int32_t srcDepth, uint32_t* out,
                                  int32_t outFullWidth, int32_t outFullHeight, int32_t outStride,
                                  int32_t outDepth, const uint32_t* table);
PxmError pxmExpandGreyDouble(const uint32_t* src, int32_t srcFullWidth, int32_t srcFullHeight,
                             int32_t srcStride, int32_t srcDepth, uint32_t* out,
                             int32_t outFullWidth, int32_t outFullHeight, int32_t outStride,
                             int32_t outDepth, const uint32_t* table);
PxmError pxmReduceGreyHalf(const uint32_t* src, int32_t srcFullWidth, int32_t srcFullHeight,
                           int32_t srcStride, int32_t srcDepth, uint32_t* out, int32_t outFullWidth,
                           int32_t outFullHeight, int32_t outStride, int32_t outDepth);
PxmError pxmReduceGreyThird(const uint32_t* src, int32_t srcFullWidth, int32_t srcFullHeight,
                            int32_t srcStride, int32_t srcDepth, uint32_t* out,
                            int32_t outFullWidth, int32_t outFullHeight, int32_t outStride,
                            int32_t outDepth);

/* Row kernels (no checks; rows at their first pixel; the output rows must
   hold whole words).
   Widening 3/2: every pixel pair a, b gives a, m, b; an odd last pixel is
   copied. 4-bit m = floor((a + b)/2) through the table. 8-bit, by position
   in each group of eight source pixels p0..p7: p0 & 254, floor((p0 +
   p1)/2), p1; p2, p2/2 + p3/2, p3 & 254; p4 & 254, p4/2 + p5/2, p5; p6 &
   254, floor((p6 + p7)/2), p7.
   Widening 2: every pixel followed by a mean with its right neighbour, the
   last pixel repeated. 4-bit: floor((a + b + 1)/2) within a byte, and
   floor((16 (b + a') + b' + 1)/32) between bytes (a', b' the next byte's
   pixels). 8-bit, by position in each word p0..p3 (p4 the next word's
   first): p0 & 254, floor((p0 + p1)/2), p1 & 254, p1/2 + p2/2, p2 & 254,
   p2/2 + p3/2, p3 & 254, p3/2 + p4/2; the last pixel twice unchanged.
   Mean rows: the row one stride below `upper` from `upper` and the row two
   strides below: 4-bit floor((a + b + 1)/2), 8-bit a/2 + b/2.
   Halving: 2 x 2 blocks a, b over c, d; 4-bit floor((a + b + c + d + 2)/4);
   8-bit (a/2 + c/2 + b/2 + d/2)/2 in whole output words and floor((a + b
   + c + d)/4) for the last (width mod 4) pixels.
   Thirds: 3 x 3 blocks, t, m, b a column's upper, middle and lower pixel;
   4-bit columns V = floor((t + 2m + b + 2)/4), pixel floor((V left + 2 V
   middle + V right)/4); 8-bit columns V = t/4 + m/2 + b/4, pixel V left/4
   + V middle/2 + V right/4 for the first (width - width mod 12) pixels, the
   nine terms each truncated (centre/4, edges/8, corners/16) for the rest.
   4-bit outputs leave the pixels after the width 0. */
void pxmWidenThreeHalves4(const uint32_t* src, int32_t srcWidth, uint32_t* out,
                          const uint32_t* table);
void pxmWidenThreeHalves8(const uint32_t* src, int32_t srcWidth, uint32_t* out);
void pxmWidenDouble4(const uint32_t* src, int32_t srcWidth, uint32_t* out, const uint32_t* table);
void pxmWidenDouble8(const uint32_t* src, int32_t srcWidth, uint32_t* out);
void pxmMeanRows4(uint32_t* upper, int32_t stride, int32_t width);
void pxmMeanRows8(uint32_t* upper, int32_t stride, int32_t width);
void pxmHalveRow4(const uint32_t* src, int32_t srcWidth, int32_t srcStride, uint32_t* out,
                  int32_t outWidth);
void pxmHalveRow8(const uint32_t* src, int32_t srcWidth, int32_t srcStride, uint32_t* out,
                  int32_t outWidth);
void pxmThirdRow4(const uint32_t* src, int32_t srcWidth, int32_t srcStride, uint32_t* out,
                  int32_t outWidth);
void pxmThirdRow8(const uint32_t* src, int32_t srcWidth, int32_t srcStride, uint32_t* out,
                  int32_t outWidth);

#ifdef __cplusplus
}
#endif

#endif
