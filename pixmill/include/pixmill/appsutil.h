/* Compositing through a mask: the pixels of one grey or colour image put
   into another, at a position, wherever a bilevel mask is set. */
#ifndef PIXMILL_APPSUTIL_H
#define PIXMILL_APPSUTIL_H

#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Over a width x height rectangle: destination pixel (dstX + i, dstY + j)
   becomes source pixel (srcX + i, srcY + j) where mask pixel (maskX + i,
   maskY + j) is set, and stays where it is clear. Source and destination:
   4 or 8 bits, one or three planes (the same count), border 32, layout
   flag 0; a source of the other depth is converted to the destination's
   (8 -> 4 keeps the high nibbles, 4 -> 8 gives 17 v). Mask: bilevel, one
   plane, border 32. Positions count from each image's origin; parts of the
   rectangle outside an image read as 0 and are not written. The
   destination changes in place. An image used whole (position 0, 0 and
   the rectangle's size) is worked on directly: such a source comes back
   with its pixels outside the mask 0, such a destination is changed even
   by a call that fails late; otherwise working copies are used. The mask
   is the same after the call as before, on every path. Results: PXM_OK;
   PXM_ERR_NULL_POINTER (118) for a null image; PXM_ERR_BAD_ARG (2) for a
   size below 1; PXM_ERR_PLANES_DIFFER (111) when the plane counts differ;
   PXM_ERR_NO_MEMORY (1); the codes of the mask combination (a mask used
   whole whose resolution is not the images': PXM_ERR_SIZE_DIFFERS),
   rasterop and depth conversion; validator codes. Failures are reported
   (source file "appsutil"). */
PxmError pxmCompositeThroughMask(PxmContext* ctx, int32_t srcX, int32_t srcY, pixr* source,
                                 int32_t maskX, int32_t maskY, pixr* mask, int32_t dstX,
                                 int32_t dstY, int32_t width, int32_t height, pixr* dest);

#ifdef __cplusplus
}
#endif

#endif
