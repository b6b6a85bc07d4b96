/* Sharpen and blur: 3 x 3 filters of 8-bit grey images, or of every plane
   of a three-plane colour image alike, in four strengths (amount 0-3).
   With c a pixel and S the sum of its eight neighbours (neighbours outside
   the image are read from the 32-pixel border, 0 in a fresh image):
   sharpen gives c (2^a + 1) - (S >> (3 - a)) clamped to 0-255, blur
   (S + w c) >> s with the centre weight w = 56, 24, 8, 0 and the shift
   s = 6, 5, 4, 3 for a = 0, 1, 2, 3.

   Source: 8-bit, one or three planes, border 32, layout flag 0. Output:
   the address of an image pointer (props.h output protocol), like the
   source; a reused smaller output has what landed in its border cleared.
   The sharpen output must not be the source; the blur's may be (in place:
   each row sees the row above already blurred, its own pixels unblurred).
   Both poll the progress routine after every row. Results: PXM_OK;
   PXM_ERR_NULL_IMAGE (1003) for a null image or out; PXM_ERR_BAD_ARG (2)
   for an amount outside 0-3, a sharpen output that is the source, or an
   output over the source's pixels that is not the source;
   PXM_ERR_CANCELLED (14) when the poll stops (a reused output keeps the
   rows done); validator and output-protocol codes. Failures are reported
   (source file "sharpen"); an output the call created is destroyed. */
#ifndef PIXMILL_SHARPEN_H
#define PIXMILL_SHARPEN_H

#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

PxmError pxmSharpen(PxmContext* ctx, pixr* image, int32_t amount, pixr** out);
PxmError pxmBlur(PxmContext* ctx, pixr* image, int32_t amount, pixr** out);

#ifdef __cplusplus
}
#endif

#endif
