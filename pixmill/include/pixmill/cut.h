/* Cutting an image down to a rectangle in place. */
#ifndef PIXMILL_CUT_H
#define PIXMILL_CUT_H

#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Keeps only the rectangle (x, y, width, height) of every plane: its pixels
   move to the image origin with the stride of the new width, the borders
   and row padding are cleared and the pixel buffer shrinks (every record
   sharing it follows). Any depth the records take, one or three planes,
   border 32, attribute 0. Results: PXM_ERR_BAD_ARG a rectangle not wholly
   inside the image or smaller than 1 x 1 (nothing changed); validator
   codes; PXM_ERR_DEPTH a depth the rasterop does not take; the progress
   poll's own non-zero answer when it asks to stop (polled twice per plane;
   planes already cut stay cut); PXM_ERR_NO_MEMORY. */
PxmError pxmCutRect(PxmContext* ctx, int32_t x, int32_t y, int32_t width, int32_t height,
                    pixr* image);

#ifdef __cplusplus
}
#endif

#endif
