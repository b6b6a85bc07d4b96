/* The scaling driver and depth conversion: an image brought to a wanted
   size by the cheapest exact method where the size change is one of a
   fixed set of factors (rank reduction, subsampling, duplication,
   resolution conversion, replication, one-axis reduction or enlargement)
   and by arbitrary-factor rescaling otherwise; and a single-plane image
   turned into another depth. Both always create new images: the caller's
   output pointer is cleared (pxmScaleToSize at entry, pxmConvertDepth once
   the source passed validation) and an image it held is neither reused nor
   destroyed; on failure it stays null. Failures are reported. */
#ifndef PIXMILL_PXM_SCALE_H
#define PIXMILL_PXM_SCALE_H

#include <pixmill/context.h>
#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Scaling modes: planes without an exact factor are rescaled by 2 x 2
   interpolation (4- and 8-bit; bilevel by nearest pixel) or by nearest
   pixel (any other value). */
enum { PXM_SCALE_NEAREST = 1, PXM_SCALE_INTERPOLATE = 3 };
/* Depth-conversion methods for 4- and 8-bit sources to bilevel: error
   diffusion through the tone table, or a threshold at the middle of the
   range (any other value). */
enum { PXM_DEPTH_THRESHOLD = 1, PXM_DEPTH_DIFFUSE = 3 };

/* The source (depth 1, 2, 4, 8; one or three planes; border 32) scaled to
   width x height plane by plane, every output plane inverted when `invert`
   is non-zero; a three-plane result keeps the source's colour model. Each
   method sets the resolution by its own rule (16.16 multiples for exact
   factors, whole dots per inch for rescaling). PXM_ERR_BAD_ARG for a size
   below 1; PXM_ERR_DEPTH for a 2-bit plane without an exact factor;
   validator codes; codes of the methods (PXM_ERR_NO_MEMORY,
   PXM_ERR_CANCELLED, ...). */
PxmError pxmScaleToSize(PxmContext* ctx, pixr* source, int32_t width, int32_t height,
                        int32_t invert, int32_t mode, pixr** out);
/* The source converted to depth 1, 2, 4 or 8 (negative when `invert` is
   non-zero): one plane, border 32, any depth; a new image of the source's
   size and resolution. Pairs: to 1 from 2 (threshold [0, 1], inverted [2,
   3]), from 4 (diffusion with the tone table, or threshold [0, 7] / [8,
   15]), from 8 (diffusion, or [0, 127] / [128, 255]); to 2 from 1 (set
   pixels 0, clear 3) and from 8 (diffusion to 2 bits); to 4 from 1 (set 0,
   clear 15) and from 8 (high nibbles); to 8 from 1 (set 0, clear 255) and
   from 4. The tone table is the brightness/contrast table with factor 1.1
   and contrast 0, reversed for the negative. PXM_ERR_DEPTH for every other
   pair; PXM_ERR_PLANES_NOT_ALLOWED for three planes; validator codes. */
PxmError pxmConvertDepth(PxmContext* ctx, pixr* source, int32_t depth, int32_t invert,
                         int32_t method, pixr** out);
/* One plane scaled by the exact method of the size pair; PXM_ERR_BAD_ARG
   when the pair has none. */
PxmError pxmScaleExact(PxmContext* ctx, pixr* plane, int32_t width, int32_t height, pixr** out);
/* *exact = 1 when pxmScaleExact takes the pair for a plane of that size and
   depth, else 0; always PXM_OK, reports nothing. */
PxmError pxmIsExactScale(PxmContext* ctx, int32_t planeWidth, int32_t planeHeight, int32_t depth,
                         int32_t width, int32_t height, int32_t* exact);

#ifdef __cplusplus
}
#endif

#endif
