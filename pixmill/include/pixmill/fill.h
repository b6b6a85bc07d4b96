/* Seed fills (binary reconstruction), row and column spreads, the fill of
   the outer background, and the nearest-value fill of 8-bit images. */
#ifndef PIXMILL_FILL_H
#define PIXMILL_FILL_H

#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Spread modes of pxmFillRowRuns / pxmFillColumnRuns and their cores. */
enum {
    PXM_SPREAD_NONE = 0,     /* seed AND mask only (as every mode outside 1-3) */
    PXM_SPREAD_FORWARD = 1,  /* rightward along rows, downward along columns */
    PXM_SPREAD_BACKWARD = 2, /* leftward along rows, upward along columns */
    PXM_SPREAD_BOTH = 3      /* whole runs */
};

/* Seed, mask and output are bilevel images with the 32-pixel border (one or
   three planes: the fills work on the primary plane) of one size. An empty
   *out receives a new image like the seed, which the caller owns (an output
   made by a failing call is destroyed again); a given output may be the
   seed itself (in place), but neither the mask nor another record over the
   seed's or the mask's pixels. Codes: PXM_ERR_NULL_POINTER null seed, mask
   or out; PXM_ERR_SIZE_DIFFERS sizes differ; PXM_ERR_BAD_ARG an output over
   an input's pixels, or maxPasses below 1; PXM_ERR_NO_MEMORY; validator
   codes. */

/* 4-connected reconstruction: the seed grows through the mask's set pixels.
   Each pass is a downward and an upward sweep; passes repeat while they
   change something, up to maxPasses. */
PxmError pxmSeedFill(PxmContext* ctx, pixr* seed, pixr* mask, int32_t maxPasses, pixr** out);
/* The same, 8-connected. */
PxmError pxmSeedFill8(PxmContext* ctx, pixr* seed, pixr* mask, int32_t maxPasses, pixr** out);
/* Spreads seed AND mask along the mask's row runs by a PXM_SPREAD mode. */
PxmError pxmFillRowRuns(PxmContext* ctx, pixr* seed, pixr* mask, int32_t mode, pixr** out);
/* Along the mask's columns. */
PxmError pxmFillColumnRuns(PxmContext* ctx, pixr* seed, pixr* mask, int32_t mode, pixr** out);
/* The image with every background pixel 4-connected through background to
   its outer frame set; holes stay clear. The image is restored. */
PxmError pxmFillOuterBackground(PxmContext* ctx, pixr* image, int32_t maxPasses, pixr** out);
/* In place on an 8-bit image of one or three planes: every 0 pixel outside
   the first row and column takes the value of a near non-zero pixel.
   PXM_ERR_NULL_POINTER; PXM_ERR_NO_MEMORY; validator codes. */
PxmError pxmFillZerosFromNearest(PxmContext* ctx, pixr* image);

/* Cores on bordered buffers (image area 32 rows and 32 pixels in; full sizes
   include the border). No context, no reports; PXM_ERR_BAD_ARG for a null
   buffer. The pass cores take a row of scratch from the C heap and go on
   without it when memory is short (*changed then counts rows, not words). */
PxmError pxmSeedFillPass4(uint32_t* out, const uint32_t* seed, const uint32_t* mask,
                          int32_t outStride, int32_t seedStride, int32_t maskStride,
                          int32_t fullWidth, int32_t fullHeight, int32_t firstPass,
                          int32_t* changed);
PxmError pxmSeedFillPass8(uint32_t* out, const uint32_t* seed, const uint32_t* mask,
                          int32_t outStride, int32_t seedStride, int32_t maskStride,
                          int32_t fullWidth, int32_t fullHeight, int32_t firstPass,
                          int32_t* changed);
PxmError pxmFillRowRunsCore(uint32_t* out, const uint32_t* seed, const uint32_t* mask,
                            int32_t outStride, int32_t seedStride, int32_t maskStride,
                            int32_t fullWidth, int32_t fullHeight, int32_t mode);
PxmError pxmFillColumnRunsCore(uint32_t* out, const uint32_t* seed, const uint32_t* mask,
                               int32_t outStride, int32_t seedStride, int32_t maskStride,
                               int32_t fullWidth, int32_t fullHeight, int32_t mode);

/* Nearest-value fill of an 8-bit bordered buffer (buffer starts; areas 32
   rows and 32 bytes in). The distance buffer is laid out like an 8-bit image
   of twice the width and holds one 16-bit distance per pixel, 0 at every
   pixel that is non-zero before the passes. PXM_ERR_NO_KERNEL for a depth
   other than 8; PXM_ERR_BAD_ARG for a null buffer. */
PxmError pxmNearestFillPasses(uint32_t* values, int32_t width, int32_t height, int32_t stride,
                              int32_t depth, uint32_t* distances, int32_t distanceStride);
/* The two passes; origins point at pixel (0, 0). PXM_ERR_BAD_ARG for a
   null origin. */
PxmError pxmNearestFillForward(uint32_t* valueOrigin, int32_t width, int32_t height, int32_t stride,
                               uint32_t* distanceOrigin, int32_t distanceStride);
PxmError pxmNearestFillBackward(uint32_t* valueOrigin, int32_t width, int32_t height,
                                int32_t stride, uint32_t* distanceOrigin, int32_t distanceStride);

#ifdef __cplusplus
}
#endif

#endif
